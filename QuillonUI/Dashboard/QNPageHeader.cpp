/*
 * Lays out a page's title strip and paints the rule under it. The constructor stacks the title and
 * optional description in a stretching column and puts the actions row after it. Colours come from
 * the palette, during painting and when the description builds its text runs.
 */
#include "QuillonUI/Dashboard/QNPageHeader.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace QuillonUI {

namespace {

// The page description: sans family at 14 points in the muted foreground.
class PageDescription : public QNTextView {
public:
    explicit PageDescription(const QString& text)
        : text_(text)
    {
        // Runs in this constructor's body, when text_ is set and virtual calls already reach this
        // makeRuns().
        refresh();
    }

protected:
    QList<Run> makeRuns(const QNPalette& p) const override
    {
        return {{text_, qnFont(p.sansFont, 14), p.mutedForeground}};
    }

private:
    QString text_;
};

} // namespace

QNPageHeader::QNPageHeader(const QString& title, std::optional<QString> description, QWidget* actions, QWidget* parent)
    : QWidget(parent)
    , title_(new QNDisplay(title, std::nullopt, 30))
    , actions_(new QHBoxLayout)
{
    qnSetAccessibleRole(title_, QAccessible::Heading);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(32, 30, 32, 22);
    row->setSpacing(0);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->addWidget(title_);
    // Without a description, description_ stays null and descriptionView() returns null.
    if (description) {
        description_ = new PageDescription(*description);
        titles->addWidget(description_);
    }
    row->addLayout(titles, 1);
    row->setAlignment(titles, Qt::AlignBottom);
    row->addSpacing(16); // the flexible spacer keeps at least 16 points

    actions_->setSpacing(8);
    actions_->setContentsMargins(0, 0, 0, 0);
    if (actions)
        actions_->addWidget(actions, 0, Qt::AlignVCenter);
    row->addLayout(actions_);
    row->setAlignment(actions_, Qt::AlignBottom);
    // Maximum makes the size hint the upper limit for the height, so spare room goes to the page's
    // content instead.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void QNPageHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), QNPalette::of(this).border);
}

} // namespace QuillonUI

#include "moc_QNPageHeader.cpp"
