/*
 * Creates the cancel and review buttons, registers both with the sheet and appends them to the
 * given layout as one row. Cancel is wired to reject here, while the click on review is left for
 * the caller to connect.
 */
#include "app/SkillLibrary/SkillSheetButtons.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/SheetDialog.h"

#include <QBoxLayout>

namespace Ferrowind {

SkillSheetButtons SkillSheetButtons::add(
    SheetDialog& sheet, QBoxLayout* layout, const QString& reviewTitle, const QString& reviewSpoken)
{
    auto* cancel = new FerrowindButton(QStringLiteral("cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    sheet.setCancelButton(cancel);
    QObject::connect(cancel, &QAbstractButton::clicked, &sheet, &QDialog::reject);
    auto* review = new FerrowindButton(reviewTitle, {.prominent = true});
    review->setObjectName(QStringLiteral("review"));
    review->setAccessibleName(reviewSpoken);
    sheet.setDefaultButton(review);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    // The stretch takes the spare width and so pushes the two buttons to opposite ends.
    buttons->addStretch(1);
    buttons->addWidget(review, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);
    return {cancel, review};
}

} // namespace Ferrowind
