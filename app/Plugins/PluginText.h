#pragma once

#include "ContextCore/Support/ISO8601.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>

class QLabel;
class QWidget;

namespace Ferrowind {

// Small pieces the plugin screens share: their wrapping, selectable labels and their date formats.
namespace PluginText {

// A plain-text label that wraps; `selectable` lets the user select and copy it.
QLabel* label(
    const QString& text, const QFont& font, const QColor& color, bool selectable = true, QWidget* parent = nullptr);

QDateTime dateTime(ContextCore::Instant instant);
// "Dec 18, 2026": the locale's long date without the weekday, with abbreviated month names.
QString abbreviatedDate(ContextCore::Instant instant, const QLocale& locale = QLocale());
// The abbreviated date, then the short time: "Dec 18, 2026, 12:30 AM".
QString abbreviatedDateTime(ContextCore::Instant instant, const QLocale& locale = QLocale());
// The locale's numeric date and short time: "12/18/26 12:30 AM".
QString numericDateTime(ContextCore::Instant instant, const QLocale& locale = QLocale());

} // namespace PluginText

} // namespace Ferrowind
