#include "app/Shell/ShellText.h"

#include "ContextCore/Support/ByteCountFormat.h"
#include "ContextCore/Support/PathDisplay.h"

#include <QDir>
#include <QLabel>

namespace Ferrowind {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QString fileSizeText(std::int64_t bytes)
{
    return QString::fromStdString(ContextCore::ByteCountFormat::file(bytes));
}

QString displayPath(const QString& path)
{
    return displayPath(path, QDir::homePath());
}

QString displayPath(const QString& path, const QString& home)
{
    return QString::fromStdString(ContextCore::PathDisplay::abbreviatingHome(path.toStdString(), home.toStdString()));
}

} // namespace Ferrowind
