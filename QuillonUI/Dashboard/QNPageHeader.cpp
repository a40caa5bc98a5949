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
        : m_text(text)
    {
        refresh();
    }

protected:
    QList<Run> makeRuns(const QNPalette& p) const override { return {{m_text, qnFont(p.sansFont, 14), p.mutedForeground}}; }

private:
    QString m_text;
};

} // namespace

QNPageHeader::QNPageHeader(const QString& title, std::optional<QString> description, QWidget* actions, QWidget* parent)
    : QWidget(parent)
    , m_title(new QNDisplay(title, std::nullopt, 30))
    , m_actions(new QHBoxLayout)
{
    qnSetAccessibleRole(m_title, QAccessible::Heading);
    m_title->setAccessibleName(title);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(32, 30, 32, 22);
    row->setSpacing(0);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->addWidget(m_title);
    if (description) {
        m_description = new PageDescription(*description);
        titles->addWidget(m_description);
    }
    row->addLayout(titles, 1);
    row->setAlignment(titles, Qt::AlignBottom);
    row->addSpacing(16); // the flexible spacer keeps at least 16 points

    m_actions->setSpacing(8);
    m_actions->setContentsMargins(0, 0, 0, 0);
    if (actions)
        m_actions->addWidget(actions, 0, Qt::AlignVCenter);
    row->addLayout(m_actions);
    row->setAlignment(m_actions, Qt::AlignBottom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void QNPageHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), QNPalette::of(this).border);
}

} // namespace QuillonUI
