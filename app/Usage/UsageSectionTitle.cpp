/*
 * Stacks a display title over a wrapping caption, both created once from the constructor's texts
 * and owned by the widget through Qt's parent links.
 */
#include "app/Usage/UsageSectionTitle.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "QuillonUI/Components/QNDisplay.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

UsageSectionTitle::UsageSectionTitle(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* display = new QuillonUI::QNDisplay(title, std::nullopt, 20, this);
    display->setObjectName(QStringLiteral("sectionTitle"));
    display->setAccessibleName(title);
    title_ = display;
    // Left alignment keeps the title at its own width instead of stretching it across the section.
    layout->addWidget(display, 0, Qt::AlignLeft);
    detail_ = makeText(detail, textFont(TextStyle::caption), FerrowindTheme::muted(), this);
    detail_->setObjectName(QStringLiteral("sectionDetail"));
    detail_->setWordWrap(true);
    layout->addWidget(detail_);
    // With the Maximum policy the size hint is the upper limit, so spare height goes to the
    // section's neighbours.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

} // namespace Ferrowind

#include "moc_UsageSectionTitle.cpp"
