#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace QuillonUI {

// The kind of a feedback message; the raw value is its id and is sent as `type`.
enum class QNFeedbackType { bug, feature, feedback };

inline constexpr std::array<QNFeedbackType, 3> allFeedbackTypes {
    QNFeedbackType::bug, QNFeedbackType::feature, QNFeedbackType::feedback};

QString rawValue(QNFeedbackType type);
std::optional<QNFeedbackType> feedbackTypeFromRawValue(const QString& raw);
QString label(QNFeedbackType type);

// One feedback message as the form holds it.
struct QNFeedbackDraft {
    QNFeedbackType type = QNFeedbackType::feedback;
    QString title;
    QString description;
    QString email;
    std::optional<QByteArray> screenshot;

    // Trimmed title 1–120 characters, description 4–4000, e-mail empty or an address.
    bool isComplete() const;

    friend bool operator==(const QNFeedbackDraft&, const QNFeedbackDraft&) = default;
};

// User-perceived characters (grapheme clusters), the unit of every length limit in the footer.
qsizetype characterCount(const QString& text);

} // namespace QuillonUI
