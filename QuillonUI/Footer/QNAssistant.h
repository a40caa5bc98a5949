#pragma once

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace QuillonUI {

// The outside chat assistants of the footer's ask row, in their order there.
enum class QNAssistant { claude, chatgpt, perplexity, grok };

inline constexpr std::array<QNAssistant, 4> allAssistants {
    QNAssistant::claude, QNAssistant::chatgpt, QNAssistant::perplexity, QNAssistant::grok};

// The raw value is also the id and the button title.
QString rawValue(QNAssistant assistant);
std::optional<QNAssistant> assistantFromRawValue(const QString& raw);
// The page the assistant opens.
QUrl action(QNAssistant assistant);
// `action` with the single query item `q` carrying the question; "+" travels as %2B and a space as "+".
QUrl url(QNAssistant assistant, const QString& asking);
QString question(const QString& product, const QString& productURL);
// The mark's path data: one path in a 24 by 24 square, filled even-odd.
QString markPathData(QNAssistant assistant);

} // namespace QuillonUI
