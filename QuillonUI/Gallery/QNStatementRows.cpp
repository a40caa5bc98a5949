#include "QuillonUI/Gallery/QNStatementRows.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace QuillonUI {

namespace {
constexpr int padding = 22;
constexpr int titleWidth = 200;
constexpr int statusWidth = 120;
constexpr int gap = 24;

class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QNPalette::of(this).border); }
};

class Entry : public QWidget {
public:
    Entry(const QNStatementRow& row, QWidget* parent)
        : QWidget(parent)
        , row_(row)
        , title_(new QLabel(row.title, this))
        , body_(new QLabel(row.body, this))
        , status_(new QLabel(row.status.value_or(QString()), this))
    {
        for (QLabel* label : {title_, body_, status_})
            label->setTextFormat(Qt::PlainText);
        body_->setWordWrap(true);
        title_->setWordWrap(true);
        status_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        status_->setVisible(row.status.has_value());
        // The texts read as one element.
        setAccessibleName(row.title + QStringLiteral(", ") + row.body
            + (row.status ? QStringLiteral(", ") + *row.status : QString()));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool compact() const { return width() < QNStatementRows::wideWidth; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {QNStatementRows::wideWidth, heightForWidth(QNStatementRows::wideWidth)}; }
    QSize minimumSizeHint() const override { return {titleWidth, heightForWidth(titleWidth)}; }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        if (qnIsThemeEvent(event))
            restyle();
        return handled;
    }
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), QNPalette::of(this).border);
    }

private:
    void restyle()
    {
        const QNPalette p = QNPalette::of(this);
        QFont title = qnFont(p.displayFont, 22, QFont::DemiBold);
        title.setLetterSpacing(QFont::AbsoluteSpacing, -0.55);
        title_->setFont(title);
        body_->setFont(qnFont(p.textFont, 18));
        status_->setFont(qnFont(p.displayFont, 13, QFont::DemiBold));
        QColor muted = p.mutedForeground;
        const auto paint = [](QLabel* label, const QColor& colour) {
            QPalette colours = label->palette();
            colours.setColor(QPalette::WindowText, colour);
            label->setPalette(colours);
        };
        paint(title_, p.foreground);
        paint(body_, muted);
        muted.setAlphaF(muted.alphaF() * 0.8f);
        paint(status_, row_.on ? p.brand : muted);
        updateGeometry();
        arrange(width(), true);
    }

    // Lays the texts out for `width` (placing them when asked) and returns the entry's height.
    int arrange(int width, bool place) const
    {
        const int statusHeight = row_.status ? status_->heightForWidth(statusWidth) : 0;
        if (width >= QNStatementRows::wideWidth) {
            const int bodyWidth = width - titleWidth - statusWidth - 2 * gap;
            const int titleHeight = title_->heightForWidth(titleWidth);
            const int bodyHeight = body_->heightForWidth(bodyWidth);
            if (place) {
                title_->setGeometry(0, padding, titleWidth, titleHeight);
                body_->setGeometry(titleWidth + gap, padding, bodyWidth, bodyHeight);
                status_->setGeometry(width - statusWidth, padding, statusWidth, statusHeight);
            }
            return padding * 2 + std::max({titleHeight, bodyHeight, statusHeight}) + 1;
        }
        const int statusRoom = row_.status ? std::min(statusWidth, status_->sizeHint().width()) + 12 : 0;
        const int titleHeight = title_->heightForWidth(std::max(1, width - statusRoom));
        const int headHeight = std::max(titleHeight, statusHeight);
        const int bodyHeight = body_->heightForWidth(std::max(1, width));
        if (place) {
            title_->setGeometry(0, padding, std::max(1, width - statusRoom), titleHeight);
            status_->setGeometry(width - statusRoom + 12, padding, std::max(0, statusRoom - 12), statusHeight);
            body_->setGeometry(0, padding + headHeight + 6, width, bodyHeight);
        }
        return padding * 2 + headHeight + 6 + bodyHeight + 1;
    }

    QNStatementRow row_;
    QLabel* title_;
    QLabel* body_;
    QLabel* status_;
};
} // namespace

QNStatementRows::QNStatementRows(QList<QNStatementRow> rows, QWidget* parent)
    : QWidget(parent)
    , rows_(std::move(rows))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Rule(this));
    for (const QNStatementRow& row : rows_) {
        auto* entry = new Entry(row, this);
        entries_.append(entry);
        column->addWidget(entry);
    }
}

bool QNStatementRows::isCompact(const QWidget* entry)
{
    return static_cast<const Entry*>(entry)->compact();
}

} // namespace QuillonUI
