/*
 * Keeps a menu in step with the model's context state. The constructor adds the items in display
 * order and runs update once; later changes of loading state, error or refresh time run it again.
 * Refreshing goes straight to the model, while opening and quitting are only emitted as signals
 * for the owner to carry out.
 */
#include "app/Window/ContextMenu.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/DateStyle.h"
#include "app/Shell/FerrowindMenuItems.h"

#include <QAction>
#include <QLocale>

namespace Ferrowind {

ContextMenu::ContextMenu(FerrowindModel* model, const QString& appName, QWidget* parent)
    : QMenu(appName, parent)
    , model_(model)
    , status_(FerrowindMenuStatus::makeAction(QString(), this))
    , lastRefresh_(new QAction(this))
{
    addAction(status_);
    lastRefresh_->setEnabled(false);
    addAction(lastRefresh_);
    addSeparator();
    open_ = FerrowindMenuOpenButton::makeAction(
        appName, [this] { emit openRequested(); }, this);
    addAction(open_);
    refresh_ = addAction(QStringLiteral("Refresh Local Context"));
    addSeparator();
    quit_ = FerrowindMenuQuitButton::makeAction(appName, this, [this] { emit quitRequested(); });
    addAction(quit_);

    connect(refresh_, &QAction::triggered, model, [model] { model->refreshSkillLibrary(); });
    // One loop can connect all three because the signals have the same signature; one with other
    // parameters would need its own connect.
    for (auto signal : {&ContextModel::isLoadingChanged, &ContextModel::lastErrorChanged,
             &ContextModel::lastSuccessfulRefreshAtChanged})
        connect(&model->context(), signal, this, &ContextMenu::update);
    // The signals report only changes, so the first state has to be read here.
    update();
}

QString ContextMenu::lastRefreshText(const QDateTime& date, const QLocale& locale)
{
    // The locale's abbreviated date ("Dec 17, 2026"), then its short time ("6:30 PM").
    const DateStyle abbreviated(DateStyle::Form::abbreviatedDate, locale);
    return QStringLiteral("Last refresh: ") + abbreviated.format(double(date.toMSecsSinceEpoch()) / 1000)
        + QStringLiteral(", ") + locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

// This hides QWidget::update: within this class the name refreshes the items and does not request
// a repaint.
void ContextMenu::update()
{
    FerrowindMenuStatus::setMessage(status_, model_->context().contextMenuStatus());
    const auto refreshedAt = model_->context().lastSuccessfulRefreshAt();
    // Until a refresh has succeeded there is no date to show, so the item is hidden.
    lastRefresh_->setVisible(refreshedAt.has_value());
    if (refreshedAt)
        lastRefresh_->setText(lastRefreshText(*refreshedAt, QLocale()));
    refresh_->setEnabled(!model_->context().isLoading());
}

} // namespace Ferrowind

#include "moc_ContextMenu.cpp"
