/*
 * Builds a page from a fixed header and a scroll area, with the caller's content in a padded
 * holder inside it. The constructor does the whole assembly; `content` may be null, which leaves
 * the padded area empty.
 */
#include "QuillonUI/Dashboard/QNPage.h"

#include "QuillonUI/Dashboard/QNPageHeader.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace QuillonUI {

QNPage::QNPage(
    const QString& title, std::optional<QString> description, QWidget* content, QWidget* actions, QWidget* parent)
    : QWidget(parent)
    , header_(new QNPageHeader(title, std::move(description), actions))
    , scroll_(new QScrollArea)
    , content_(content)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);

    // The padded content is stretched to the width and sits at the top leading corner.
    auto* holder = new QWidget;
    auto* padded = new QVBoxLayout(holder);
    padded->setContentsMargins(32, 32, 32, 32);
    padded->setSpacing(0);
    if (content)
        padded->addWidget(content, 0, Qt::AlignTop);
    // Takes the spare height, so short content stays at the top.
    padded->addStretch(1);

    // setWidget turns the holder's background fill on, so the fill can only be switched off after
    // this call.
    scroll_->setWidget(holder);
    holder->setAutoFillBackground(false); // the page's background shows through
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
}

} // namespace QuillonUI

#include "moc_QNPage.cpp"
