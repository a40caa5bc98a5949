/*
 * Builds the Sources hub, a toolbar over one replaceable screen, and the overview section's
 * wrapper around the usage desk. Buttons and toggle write to the model or call it; the view then
 * follows the model's signals. updateToolbar recomputes the whole toolbar from the model, while
 * showTab swaps the screen when the mode differs from shownMode_. The model is held by reference
 * and must outlive these views.
 */
#include "app/Window/SourcesHubView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Window/DetailScreens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Ferrowind {

SourcesHubView::SourcesHubView(FerrowindModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , back_(new FerrowindButton(QStringLiteral("chevron.left"), QStringLiteral("Back")))
    , toggle_(new ContextModeToggle<SourcesMode>(QStringLiteral("View"),
          Binding<SourcesMode> {[&model] { return model.navigation().sourcesMode(); },
              [&model](const SourcesMode& mode) { model.navigation().setSourcesMode(mode); }},
          {{SourcesMode::inventory, QStringLiteral("Inventory")},
              {SourcesMode::diagnostics, QStringLiteral("Diagnostics")}}))
    , refresh_(new FerrowindButton(QStringLiteral("arrow.clockwise"), QString()))
    , layout_(new QVBoxLayout(this))
    , shownMode_(model.navigation().sourcesMode())
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(28, 16, 28, 5);
    toolbar->setSpacing(12);
    toolbar->addWidget(back_);
    toggle_->setMaximumWidth(300);
    toolbar->addWidget(toggle_, 1);
    toolbar->addStretch(1);
    toolbar->addWidget(refresh_);
    layout_->addLayout(toolbar);

    // Back only clears the flag in the model. RootView hears the change, hides this view and
    // deletes it later, so the click handler can still finish.
    connect(back_, &QAbstractButton::clicked, this, [this] { model_.navigation().setEvidenceOpen(false); });
    connect(refresh_, &QAbstractButton::clicked, this, [this] {
        if (!isRefreshing())
            model_.refresh();
    });
    connect(&model_.navigation(), &NavigationModel::evidenceOpenChanged, this, &SourcesHubView::updateToolbar);
    // A refresh counts as running while either flag is set, so both signals must update the
    // button. If loading ends while the context refresh goes on, the button stays disabled.
    connect(&model_.context(), &ContextModel::isLoadingChanged, this, &SourcesHubView::updateToolbar);
    connect(&model_.context(), &ContextModel::isContextRefreshRunningChanged, this, &SourcesHubView::updateToolbar);
    toggle_->refreshWhen(&model_.navigation(), &NavigationModel::sourcesModeChanged);
    connect(&model_.navigation(), &NavigationModel::sourcesModeChanged, this, [this] {
        updateToolbar();
        showTab();
    });

    updateToolbar();
    // The first screen is made here because showTab would return at once: shownMode_ was already
    // initialised to the model's current mode.
    content_ = model_.navigation().sourcesMode() == SourcesMode::inventory ? DetailScreens::makeSourceInventory(model_)
                                                                           : DetailScreens::makeCoverage(model_);
    layout_->addWidget(content_, 1);
}

QString SourcesHubView::refreshTitle(SourcesMode mode, bool refreshing)
{
    // A running refresh takes precedence over the mode, so both tabs show the same title
    // meanwhile.
    if (refreshing)
        return QStringLiteral("Refreshing…");
    return mode == SourcesMode::inventory ? QStringLiteral("Refresh inventory") : QStringLiteral("Recheck setup");
}

bool SourcesHubView::isRefreshing() const
{
    // The whole refresh, not only its discovery half: a second press while the rest of a run goes
    // on would start a parallel one.
    return model_.context().isLoading() || model_.context().isContextRefreshRunning();
}

void SourcesHubView::updateToolbar()
{
    back_->setVisible(model_.navigation().evidenceOpen());
    refresh_->setText(refreshTitle(model_.navigation().sourcesMode(), isRefreshing()));
    // The titles differ in length, so the layout is told to ask for the button's size again.
    refresh_->updateGeometry();
    refresh_->setEnabled(!isRefreshing());
}

void SourcesHubView::showTab()
{
    // Each tab's screen is made afresh whenever the tab is shown.
    if (model_.navigation().sourcesMode() == shownMode_)
        return;
    // Recorded before the swap, so that a repeated signal for the same mode keeps the existing
    // screen and its state.
    shownMode_ = model_.navigation().sourcesMode();
    layout_->removeWidget(content_);
    // Deletion waits for the event loop, and a widget taken out of the layout is still a child of
    // this view. Unless hidden, it could go on showing with the new screen.
    content_->hide();
    content_->deleteLater();
    content_ = shownMode_ == SourcesMode::inventory ? DetailScreens::makeSourceInventory(model_)
                                                    : DetailScreens::makeCoverage(model_);
    layout_->addWidget(content_, 1);
}

LiveRunsView::LiveRunsView(FerrowindModel& model, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DetailScreens::makeUsageDesk(model));
}

} // namespace Ferrowind

#include "moc_SourcesHubView.cpp"
