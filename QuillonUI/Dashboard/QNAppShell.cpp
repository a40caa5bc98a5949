/*
 * Builds a splitter with a sidebar beside the caller's detail view and keeps one selected id in
 * step with the sidebar's rows. buildSidebar creates the rows and records them in rows_; the
 * constructor then marks the selected one and connects their clicks, so it must run buildSidebar
 * first. A click goes through setSelection, which updates the rows, and then emits
 * selectionChanged; a call to setSelection from code emits nothing. The painted widgets read the
 * palette in effect while painting, so a theme change needs no stored colours to be updated.
 */
#include "QuillonUI/Dashboard/QNAppShell.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNMotion.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNStyledText.h"
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/Components/QNThemedWidget.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSplitter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace QuillonUI {

namespace {

// A container filled with one palette colour (sidebar surface, detail background).
class Fill : public QNThemedWidget {
public:
    // Takes a function rather than a colour, because the palette can change after construction; it
    // is called at each paint.
    explicit Fill(std::function<QColor(const QNPalette&)> color)
        : QNThemedWidget(OnThemeChange::repaint)
        , color_(std::move(color))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), color_(QNPalette::of(this)));
    }

private:
    std::function<QColor(const QNPalette&)> color_;
};

// The brand mark: the image fitted in a 24-point rounded square, or the brand's first character on
// the brand colour.
class BrandMark : public QNThemedWidget {
public:
    BrandMark(std::optional<QPixmap> mark, const QString& brand)
        : QNThemedWidget(OnThemeChange::repaint)
        , mark_(std::move(mark))
        , letter_(QNAppShell::firstCharacter(brand))
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 7, 7);
        // Set before either branch draws, so the image and the plain brand colour both get the
        // rounded corners.
        painter.setClipPath(clip);
        // A null pixmap counts as no mark and falls through to the letter.
        if (mark_ && !mark_->isNull()) {
            // Scaled to fit without distortion and then centred: a 48 × 24 image becomes 24 × 12
            // and starts 6 below the top edge.
            const QSizeF fitted = QSizeF(mark_->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            painter.drawPixmap(target, *mark_, QRectF(mark_->rect()));
            return;
        }
        painter.fillRect(rect(), p.brand);
        painter.setFont(qnFont(p.displayFont, 13, QFont::Bold));
        painter.setPen(p.brandForeground);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, letter_);
    }

private:
    std::optional<QPixmap> mark_;
    QString letter_;
};

// The user's initials on a soft brand circle.
class Avatar : public QNThemedWidget {
public:
    explicit Avatar(const QString& initials)
        : QNThemedWidget(OnThemeChange::repaint)
        , initials_(initials)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.brandSoft);
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(qnFont(p.sansFont, 11, QFont::DemiBold));
        // The circle was drawn without a pen; the initials need one to be visible.
        painter.setPen(p.brand);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, initials_);
    }

private:
    QString initials_;
};

// The user row with the rule over its top edge.
class UserRow : public QNThemedWidget {
public:
    UserRow()
        : QNThemedWidget(OnThemeChange::repaint)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The rule lies inside the row's own top margin of 14, so it does not touch the avatar or
        // the texts.
        painter.fillRect(QRectF(0, 0, width(), 1), QNPalette::of(this).border);
    }
};

QString lowerWhen(bool lower, const QString& text)
{
    return lower ? text.toLower() : text;
}

// Row geometry shared by sizeHint and paintEvent; a change here moves the measured and the drawn
// row together.
constexpr int rowHeight = 32;
constexpr double rowInset = 10;
constexpr double rowSpacing = 10;
constexpr double symbolFrame = 18;

// The weight depends on the selection, so a label can be wider when its row is selected; sizeHint
// allows for that.
QFont rowLabelFont(const QNPalette& p, bool selected)
{
    return qnFont(p.sansFont, 13, selected ? QFont::Medium : QFont::Normal);
}

QFont rowCountFont(const QNPalette& p)
{
    return qnFont(p.monoFont, 11);
}

} // namespace

QNNavItem::QNNavItem(
    const QString& label, std::optional<QString> id, std::optional<QString> systemImage, std::optional<qint64> count)
    : id(id.value_or(label))
    , label(label)
    , systemImage(std::move(systemImage))
    , count(count)
{
}

// An empty but present title still counts as the title, so the id is then "" even when the section
// has rows.
QString QNNavSection::id() const
{
    if (title)
        return *title;
    return items.isEmpty() ? QString() : items.first().id;
}

QNNavRow::QNNavRow(const QNNavItem& item, QWidget* parent)
    : QAbstractButton(parent)
    , item_(item)
{
    setText(item.label);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key and not by a click, so clicking a row does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(item.label);
    // Set here because setSelected returns early when the state does not change, which would leave
    // a never-selected row without an accessible state.
    qnSetAccessibleSelected(this, false);
}

void QNNavRow::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    qnSetAccessibleSelected(this, selected);
    // A row that is not visible jumps to its end state, so the selection set while the shell is
    // being constructed does not fade in when it is first shown.
    if (!isVisible()) {
        progress_ = selected ? 1 : 0;
        update();
        return;
    }
    // Starts from the current progress_, so a change in the middle of a fade continues from what
    // is on screen.
    qnAnimateValue(animation_, this, progress_, selected ? 1.0 : 0.0, QNMotion::state(), [this](double progress) {
        progress_ = progress;
        update();
    });
}

QSize QNNavRow::sizeHint() const
{
    const QNPalette p = QNPalette::of(this);
    // Measured in the selected font whatever the state, so selecting a row does not change its
    // hint. With a label 60 wide, a symbol and a count 14 wide the sum is 20 + 60 + 28 + 30 = 138.
    double width
        = 2 * rowInset + QFontMetricsF(rowLabelFont(p, true)).horizontalAdvance(lowerWhen(p.uiLowercase, item_.label));
    if (item_.systemImage)
        width += symbolFrame + rowSpacing;
    if (item_.count)
        width += rowSpacing + 6 + QFontMetricsF(rowCountFont(p)).horizontalAdvance(QString::number(*item_.count));
    return {int(std::ceil(width)), rowHeight};
}

QSize QNNavRow::minimumSizeHint() const
{
    // Far below the hint on purpose of layout: the row may shrink with the sidebar, and paintEvent
    // elides the label to match.
    return {int(2 * rowInset), rowHeight};
}

bool QNNavRow::event(QEvent* event)
{
    // The palette supplies the fonts and the lower-casing, so the width can change; the repaint
    // covers the case where the geometry stays the same.
    if (qnIsThemeEvent(event)) {
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

void QNNavRow::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    if (progress_ > 0) {
        QColor fill = p.accent;
        // The clamp keeps the alpha in range should the spring overshoot. An accent with alpha 0.8
        // at progress 0.5 is drawn with 0.4.
        fill.setAlphaF(float(fill.alphaF() * std::clamp(progress_, 0.0, 1.0)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    if (hasFocus()) {
        QColor ring = p.brand;
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The 1.5 pen reaches 0.75 outside its path, so the inset of 1 keeps the ring within the
        // widget; radius 6 follows the fill's 7 at that inset.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

    // x and right are the edges of the space still free: the symbol moves x inwards, the count
    // moves right inwards, and the label gets what remains.
    double x = rowInset;
    double right = width() - rowInset;
    if (item_.systemImage) {
        // The tint follows selected_ and so switches at once, while the fill behind it follows
        // progress_.
        const QColor tint = selected_ ? p.brand : p.mutedForeground;
        const QPixmap symbol = QNSymbols::pixmap(*item_.systemImage, tint, 13, devicePixelRatioF());
        if (!symbol.isNull()) {
            // Centres the 13-point symbol in its 18-point column, leaving 2.5 on either side. The
            // source rectangle is the whole pixmap, whatever its pixel density.
            const QRectF box(x + (symbolFrame - 13) / 2, (height() - 13) / 2.0, 13, 13);
            painter.drawPixmap(box, symbol, QRectF(symbol.rect()));
        }
        // The column is kept even when the symbol is unknown, so this label still lines up with
        // those of rows whose symbol is drawn.
        x += symbolFrame + rowSpacing;
    }
    if (item_.count) {
        const QFont countFont = rowCountFont(p);
        const QString count = QString::number(*item_.count);
        const double w = QFontMetricsF(countFont).horizontalAdvance(count);
        painter.setFont(countFont);
        painter.setPen(p.mutedForeground);
        painter.drawText(QRectF(right - w, 0, w + 1, height()), Qt::AlignRight | Qt::AlignVCenter, count);
        right -= w + rowSpacing + 6; // the spacer keeps at least 6 points
    }
    const QFont labelFont = rowLabelFont(p, selected_);
    QColor labelColor = p.foreground;
    if (!selected_)
        labelColor.setAlphaF(float(labelColor.alphaF() * 0.72));
    painter.setFont(labelFont);
    painter.setPen(labelColor);
    const QString label = lowerWhen(p.uiLowercase, item_.label);
    const QFontMetricsF metrics(labelFont);
    // In a row 220 wide with a symbol and a count 14 wide, x is 38 and right is 210 - 30 = 180,
    // which leaves 142. A very narrow row gives 0 instead of a negative width.
    const double room = std::max(0.0, right - x);
    const QString shown
        = metrics.horizontalAdvance(label) <= room ? label : metrics.elidedText(label, Qt::ElideRight, room);
    painter.drawText(QRectF(x, 0, room + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

QString QNAppShell::firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Cutting at a grapheme boundary keeps a surrogate pair, or a letter with its combining
    // accent, in one piece; taking one QChar would split them.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    // Without a usable boundary the whole text is returned.
    return text.left(end > 0 ? end : text.size());
}

// Doubled, leading and trailing spaces make empty pieces, which are skipped: " red  green blue"
// gives "rg", and a single word gives one character.
QString QNAppShell::initials(const QString& name)
{
    QString result;
    int taken = 0;
    // Only the space character separates words; tabs and other white space stay inside them.
    for (const QString& piece : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (taken == 2)
            break;
        result += firstCharacter(piece);
        ++taken;
    }
    return result;
}

QNAppShell::QNAppShell(const QString& brand, std::optional<QPixmap> mark, QList<QNNavSection> sections,
    std::optional<QString> selection, std::optional<QNShellUser> user, QWidget* detail, QWidget* parent)
    : QWidget(parent)
    , selection_(std::move(selection))
    , detail_(detail)
{
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);

    // Also fills rows_, which the loop at the end of this constructor depends on.
    sidebar_ = buildSidebar(brand, mark, sections, user);
    sidebar_->setMinimumWidth(210);
    sidebar_->setMaximumWidth(300);
    splitter_->addWidget(sidebar_);

    auto* detailColumn = new Fill([](const QNPalette& p) { return p.background; });
    auto* detailLayout = new QVBoxLayout(detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes it a child of the column, so it is destroyed with the
    // shell; detail_ is a plain pointer to it. A null detail leaves an empty column in the
    // background colour.
    if (detail)
        detailLayout->addWidget(detail);
    else
        detailLayout->addStretch();
    splitter_->addWidget(detailColumn);
    // With stretch 0 against 1, width gained by the shell goes to the detail column. The sidebar
    // starts at 240, between its limits of 210 and 300.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({240, 1000});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    for (QNNavRow* row : rows_) {
        row->setSelected(selection_ && *selection_ == row->item().id);
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            // The selection is stored before the signal goes out, so a slot that reads selection()
            // sees the new id, and one that calls setSelection has the last word.
            setSelection(row->item().id);
            emit selectionChanged(row->item().id);
        });
    }
}

// No selection, or an id that matches no row, leaves the rows unselected; rows that share the id
// are selected together.
void QNAppShell::setSelection(std::optional<QString> selection)
{
    selection_ = std::move(selection);
    for (QNNavRow* row : rows_)
        row->setSelected(selection_ && *selection_ == row->item().id);
}

// Widgets here are created without a parent and get one when their layout or scroll area takes
// them in. Each call appends to rows_, so it is meant to run once per shell.
QWidget* QNAppShell::buildSidebar(const QString& brand, const std::optional<QPixmap>& mark,
    const QList<QNNavSection>& sections, const std::optional<QNShellUser>& user)
{
    auto* sidebar = new Fill([](const QNPalette& p) { return p.surface; });
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Brand header.
    auto* header = new QWidget;
    header->setFixedHeight(56);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 0, 18, 0);
    headerRow->setSpacing(10);
    headerRow->addWidget(new BrandMark(mark, brand), 0, Qt::AlignVCenter);
    auto* brandName = new QNStyledText(
        brand,
        [](const QNPalette& p) {
            QFont f = qnFont(p.displayFont, 15, QFont::DemiBold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
            return std::pair {f, p.foreground};
        },
        [](const QNPalette& p, const QString& text) { return lowerWhen(p.uiLowercase, text); });
    // A long brand name is elided rather than wrapped, since the header has a fixed height.
    brandName->setSingleLine(true);
    headerRow->addWidget(brandName, 1, Qt::AlignVCenter);
    column->addWidget(header);

    // Navigation.
    auto* navigation = new QWidget;
    navigation->setAutoFillBackground(false);
    auto* groups = new QVBoxLayout(navigation);
    groups->setContentsMargins(10, 12, 10, 12);
    groups->setSpacing(22);
    for (const QNNavSection& section : sections) {
        if (!section.title && section.items.isEmpty())
            continue; // nothing to draw
        auto* group = new QVBoxLayout;
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(2);
        if (section.title) {
            auto* title = new QNStyledText(
                *section.title,
                [](const QNPalette& p) {
                    QFont f = qnFont(p.sansFont, 11, QFont::Medium);
                    // The wider letter spacing belongs to the upper-case form; a lower-casing
                    // palette keeps the font's own spacing.
                    if (!p.uiLowercase)
                        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
                    return std::pair {f, p.mutedForeground};
                },
                [](const QNPalette& p, const QString& text) {
                    return p.uiLowercase ? text.toLower() : text.toUpper();
                });
            title->setSingleLine(true);
            // The holder carries the margins: 10 at the left lines the title up with the rows'
            // inner inset, and 6 below plus the group's spacing of 2 puts 8 above the first row.
            auto* titleHolder = new QWidget;
            auto* titleLayout = new QVBoxLayout(titleHolder);
            titleLayout->setContentsMargins(10, 0, 10, 6);
            titleLayout->addWidget(title);
            group->addWidget(titleHolder);
        }
        for (const QNNavItem& item : section.items) {
            auto* row = new QNNavRow(item);
            // Collected across the sections in display order; the group's layout takes care of
            // ownership.
            rows_.append(row);
            group->addWidget(row);
        }
        groups->addLayout(group);
    }
    // Takes up the spare height, so a short list stays at the top.
    groups->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(navigation);
    // setWidget turns this property on, so it has to be cleared again after that call; clearing it
    // beforehand is not enough.
    navigation->setAutoFillBackground(false); // the sidebar's surface shows through
    // Gives the navigation the viewport's width, so rows follow the splitter and elide instead of
    // running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hides the bar without stopping the scrolling: the wheel still moves a list that is too long.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The stretch gives the list the height between header and user row, which keeps the user at
    // the foot.
    column->addWidget(scroll, 1);

    // User.
    if (user) {
        auto* userRow = new UserRow;
        auto* row = new QHBoxLayout(userRow);
        row->setContentsMargins(18, 14, 18, 14);
        row->setSpacing(10);
        row->addWidget(new Avatar(initials(user->name)), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new QNStyledText(user->name, [](const QNPalette& p) {
            return std::pair {qnFont(p.sansFont, 12, QFont::Medium), p.foreground};
        });
        name->setSingleLine(true);
        texts->addWidget(name);
        if (user->detail) {
            auto* detail = new QNStyledText(*user->detail, [](const QNPalette& p) {
                return std::pair {qnFont(p.sansFont, 12), p.mutedForeground};
            });
            detail->setSingleLine(true);
            texts->addWidget(detail);
        }
        // The stretch hands the texts the width left by the avatar, and they elide within it.
        row->addLayout(texts, 1);
        column->addWidget(userRow);
    }
    return sidebar;
}

} // namespace QuillonUI

#include "moc_QNAppShell.cpp"
