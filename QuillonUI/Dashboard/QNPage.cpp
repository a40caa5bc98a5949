#include "QuillonUI/Dashboard/QNPage.h"

#include "QuillonUI/Dashboard/QNPageHeader.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace QuillonUI {

QNPage::QNPage(const QString& title, std::optional<QString> description, QWidget* content, QWidget* actions,
               QWidget* parent)
    : QWidget(parent)
    , m_header(new QNPageHeader(title, std::move(description), actions))
    , m_scroll(new QScrollArea)
    , m_content(content)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);

    // The padded content is stretched to the width and sits at the top leading corner.
    auto* holder = new QWidget;
    auto* padded = new QVBoxLayout(holder);
    padded->setContentsMargins(32, 32, 32, 32);
    padded->setSpacing(0);
    if (content)
        padded->addWidget(content, 0, Qt::AlignTop);
    padded->addStretch(1);

    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false); // the page's background shows through
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
}

} // namespace QuillonUI
