/*
 * Shows past plugin actions in a fixed-size sheet with a scrolling list and a Done button. The
 * constructor builds the frame, fills the list once while no receipts are held, and starts a
 * background read of the history. The answer is stored as receipts or as a failure text, after
 * which rebuild() draws the list again and loadedChanged() is emitted. Only the contents of list_
 * are replaced; the frame around it stays for the life of the sheet.
 */
#include "app/Plugins/PluginHistorySheet.h"

#include "app/Plugins/PluginScrollColumn.h"
#include "app/Plugins/PluginText.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::PluginActionReceipt;

namespace {

QColor primary()
{
    return FerrowindTheme::palette().foreground;
}

} // namespace

// Uses the given locale only for the date and time. rebuild() passes none, so the list follows the
// application's default locale.
QString PluginHistorySheet::detailLine(const PluginActionReceipt& receipt, const QLocale& locale)
{
    return displayName(receipt.owner) + QStringLiteral(" · ") + displayName(receipt.scope) + QStringLiteral(" · ")
        + PluginText::numericDateTime(receipt.date, locale);
}

PluginHistorySheet::PluginHistorySheet(
    BackgroundJobs& jobs, std::shared_ptr<ContextCore::PluginActionManager> manager, QWidget* parent)
    : SheetDialog(parent)
    , jobs_(BackgroundJobs::inside(jobs))
{
    setObjectName(QStringLiteral("pluginHistorySheet"));
    setWindowTitle(QStringLiteral("Plugin action history"));
    setFixedSize(650, 500);
    setSurface(FerrowindTheme::panel(), primary());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(makeText(windowTitle(), textFont(TextStyle::title2, QFont::Bold), primary()));
    layout->addWidget(PluginText::label(
        QStringLiteral("Owner command results are separate from runtime activation. Recheck the plugin ledger for "
                       "current evidence."),
        textFont(TextStyle::body), FerrowindTheme::muted(), false));

    auto* scroll = new QScrollArea;
    // The list takes the viewport's width, so long texts wrap instead of running out sideways,
    // where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Under the sheet's style sheet a scroll area would fill itself with the light default base.
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->viewport()->setObjectName(QStringLiteral("sheetViewport"));
    // The selectors name three widgets by object name, so the transparent background stays off the
    // labels inside them. Renaming one of these objects without changing the selector would bring
    // its own fill back.
    scroll->setStyleSheet(QStringLiteral("#sheetScroll, #sheetViewport, #sheetContent { background: transparent; }"));
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("sheetContent"));
    auto* listLayout = new QVBoxLayout(list_);
    // The right margin keeps the text clear of the vertical scroll bar, which is always shown.
    listLayout->setContentsMargins(0, 0, 8, 0);
    listLayout->setSpacing(14);
    listLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(list_);
    PluginScrollColumn::keepNaturalHeight(scroll);
    // The stretch factor gives the list the height that the title, the explanation and the button
    // row leave over.
    layout->addWidget(scroll, 1);

    done_ = new FerrowindButton(QStringLiteral("Done"));
    done_->setObjectName(QStringLiteral("done"));
    setCancelButton(done_);
    // Done takes the same path as dismissing the dialog, so there is a single way of closing.
    connect(done_, &QAbstractButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(done_);
    layout->addLayout(buttons);

    // Gives the list its empty text at once, since the history arrives later.
    rebuild();
    // Read once per presentation; a sheet closed first drops the answer.
    using History = std::expected<std::vector<PluginActionReceipt>, ContextCore::PluginActionError>;
    // The work captures only its share of the manager and touches no widget, as it runs in the
    // background. Members and widgets are changed solely in apply, which relies on the answer
    // being dropped once the sheet is gone.
    jobs_.run<History>({
        .work = [manager = std::move(manager)](std::stop_token) { return manager->history(); },
        .apply =
            [this](History& history) {
                if (history)
                    receipts_ = std::move(*history);
                else
                    failure_ = fromUtf8(errorDescription(history.error()));
                // Set after success and failure alike, and before the signal, so a listener finds
                // the flag, the data and the rows already up to date.
                loaded_ = true;
                rebuild();
                emit loadedChanged();
            },
    });
}

// Draws the whole list from receipts_ and failure_, keeping the order of the receipts. It runs
// once before the history is read and once after, so the earlier rows have to be taken out first
// or the second run would add to them.
void PluginHistorySheet::rebuild()
{
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    ScreenScaffold::removeWidgetsLater(layout);
    const auto add = [&](const QString& text, const QFont& font, const QColor& color) {
        layout->addWidget(PluginText::label(text, font, color));
    };
    // Depends on the receipts alone: after a failed read this line appears with the failure text
    // below it.
    if (receipts_.empty())
        add(QStringLiteral("No plugin actions yet."), textFont(TextStyle::body), primary());
    for (const PluginActionReceipt& receipt : receipts_) {
        add(displayName(receipt.action) + QLatin1Char(' ') + displayName(receipt.pluginKey),
            textFont(TextStyle::headline), primary());
        add(detailLine(receipt), textFont(TextStyle::caption), primary());
        add(displayName(receipt.workingDirectory), textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced),
            primary());
        add(fromUtf8(receipt.status), textFont(TextStyle::callout), primary());
        layout->addWidget(dividerLine(Qt::Horizontal));
    }
    if (failure_)
        add(*failure_, textFont(TextStyle::body), FerrowindTheme::amber());
}

// Walks the layout instead of the child widgets, which gives the order in which rebuild() added
// the rows. Layout items that hold no widget are skipped.
QStringList PluginHistorySheet::texts() const
{
    QStringList found;
    QLayout* layout = list_->layout();
    for (int index = 0; index < layout->count(); ++index) {
        QWidget* widget = layout->itemAt(index)->widget();
        if (auto* label = qobject_cast<QLabel*>(widget))
            found.push_back(label->text());
        else if (widget)
            found.push_back(QStringLiteral("—"));
    }
    return found;
}

} // namespace Ferrowind

#include "moc_PluginHistorySheet.cpp"
