/*
 * Lets one data-driven test render the same widget once per palette row. The row's tag becomes
 * part of the image name, so the images of different rows do not overwrite each other.
 */
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QTest>
#include <QVBoxLayout>

namespace QuillonUI::Testing {

void addPaletteRows()
{
    QTest::addColumn<QNPalette>("palette");
    QTest::newRow("ink") << QNPalette::ink();
    QTest::newRow("paper") << QNPalette::paper();
}

QVBoxLayout* snapshotColumn(QWidget* frame, int margin, int spacing)
{
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    return column;
}

QString saveThemedSnapshot(QWidget* widget, const QNPalette& palette, const QString& prefix, int width, int height)
{
    qnTheme(widget, palette);
    // With prefix "footer" in row "ink" the name is "footer-ink"; the tag exists only while a data
    // row runs.
    return saveSnapshot(widget, prefix + QLatin1Char('-') + QString::fromUtf8(QTest::currentDataTag()), width, height);
}

} // namespace QuillonUI::Testing
