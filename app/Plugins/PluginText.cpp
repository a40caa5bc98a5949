/*
 * Builds the plugin screens' text labels and formats instants for them. The date functions all go
 * through dateTime, so they show local time, and they start from the formats of the locale passed
 * in.
 */
#include "app/Plugins/PluginText.h"

#include "app/Shell/ShellText.h"

#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>

#include <chrono>

namespace Ferrowind::PluginText {

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool selectable, QWidget* parent)
{
    QLabel* shown = makeText(text, font, color, parent);
    shown->setWordWrap(true);
    if (selectable) {
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        shown->setCursor(Qt::IBeamCursor);
    }
    return shown;
}

QDateTime dateTime(ContextCore::Instant instant)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::UTC).toLocalTime();
}

QString abbreviatedDate(ContextCore::Instant instant, const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // For "dddd, MMMM d, yyyy" this removes "dddd, " and the next step leaves "MMM d, yyyy". The
    // match stops at a quote, so quoted literal text stays whole. Where the weekday comes last, a
    // space may remain at the end, which trimmed() takes off.
    format.remove(QRegularExpression(QStringLiteral("d{4}[^dMy']*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(dateTime(instant).date(), format.trimmed());
}

QString abbreviatedDateTime(ContextCore::Instant instant, const QLocale& locale)
{
    return abbreviatedDate(instant, locale) + QStringLiteral(", ")
        + locale.toString(dateTime(instant).time(), QLocale::ShortFormat);
}

QString numericDateTime(ContextCore::Instant instant, const QLocale& locale)
{
    return locale.toString(dateTime(instant), QLocale::ShortFormat);
}

} // namespace Ferrowind::PluginText
