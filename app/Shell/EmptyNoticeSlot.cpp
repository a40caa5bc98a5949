/*
 * Holds at most one notice and treats its title as its identity. Showing the same title again
 * keeps the existing widget, while a new title replaces it.
 */
#include "app/Shell/EmptyNoticeSlot.h"

#include "app/Shell/ContentUnavailableView.h"

#include <QVBoxLayout>

namespace Ferrowind {

EmptyNoticeSlot::EmptyNoticeSlot(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 60, 0, 0);
}

void EmptyNoticeSlot::showNotice(const QString& title, const QString& symbol, const QString& description)
{
    // With an unchanged title, a new symbol or description is not taken up; call clear() first to
    // force a rebuild.
    if (notice_ && notice_->title() != title)
        removeNotice();
    setVisible(true);
    if (notice_)
        return;
    notice_ = new ContentUnavailableView(title, symbol, description);
    layout()->addWidget(notice_);
}

void EmptyNoticeSlot::clear()
{
    removeNotice();
    // An empty slot would still take the column's spacing.
    setVisible(false);
}

void EmptyNoticeSlot::removeNotice()
{
    if (!notice_)
        return;
    layout()->removeWidget(notice_);
    delete notice_;
    notice_ = nullptr;
}

} // namespace Ferrowind

#include "moc_EmptyNoticeSlot.cpp"
