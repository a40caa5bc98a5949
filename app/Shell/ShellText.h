#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <string_view>

class QLabel;
class QWidget;

namespace Ferrowind {

// Core text (UTF-8, not necessarily null-terminated) as a QString.
QString fromUtf8(std::string_view text);

// A plain (never rich) text label in a font and colour.
QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// Sets the colour a widget draws its text in.
void setTextColor(QWidget* widget, const QColor& color);

// A file size in the file style ("Zero KB", "1 byte", "1.5 MB").
QString fileSizeText(std::int64_t bytes);

// A path with the user's home folder shown as "~" where it leads the path.
QString displayPath(const QString& path);
QString displayPath(const QString& path, const QString& home);

} // namespace Ferrowind
