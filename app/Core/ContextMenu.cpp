/*
 * A menu that mirrors the model's context: a status line, the last refresh time and three
 * commands. Refresh goes straight to the model, while open and quit are only emitted as signals
 * for the owner to act on. Any change of loading state, error or refresh time leads to update(),
 * which rereads all of it.
 */
#include "app/Core/ContextMenu.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindMenuItems.h"

#include <QAction>
#include <QLocale>
#include <QRegularExpression>

namespace Ferrowind {

ContextMenu::ContextMenu(FerrowindModel* model, const QString& appName, QWidget* parent)
    : QMenu(appName, parent)
    , model(model)
    , status(FerrowindMenuStatus::makeAction(QString(), this))
    , lastRefresh(new QAction(this))
{
    addAction(status);
    // This row only informs, so it cannot be chosen.
    lastRefresh->setEnabled(false);
    addAction(lastRefresh);
    addSeparator();
    open = FerrowindMenuOpenButton::makeAction(
        appName, [this] { emit openRequested(); }, this);
    addAction(open);
    refresh = addAction(QStringLiteral("Refresh Local Context"));
    addSeparator();
    quit = FerrowindMenuQuitButton::makeAction(appName, this, [this] { emit quitRequested(); });
    addAction(quit);

    connect(refresh, &QAction::triggered, model, [model] { model->refreshSkillLibrary(); });
    for (auto signal : {&ContextModel::isLoadingChanged, &ContextModel::lastErrorChanged,
             &ContextModel::lastSuccessfulRefreshAtChanged})
        connect(&model->context(), signal, this, &ContextMenu::update);
    // Fills the rows once, since the signals report only later changes.
    update();
}

QString ContextMenu::lastRefreshText(const QDateTime& date, const QLocale& locale)
{
    // The locale's long date without the weekday and with abbreviated month names
    // ("Dec 17, 2026"), then its short time ("6:30 PM").
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // Drops the weekday and the separators after it, up to the next pattern letter or quote:
    // "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy", and the next step makes it "MMM d, yyyy".
    dateFormat.remove(QRegularExpression(QStringLiteral("d{4}[^dMy']*")));
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    const QDateTime local = date.toLocalTime();
    return QStringLiteral("Last refresh: ") + locale.toString(local.date(), dateFormat.trimmed()) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

void ContextMenu::update()
{
    FerrowindMenuStatus::setMessage(status, model->context().contextMenuStatus());
    const auto refreshedAt = model->context().lastSuccessfulRefreshAt();
    // Hidden until a refresh has succeeded, so the row never shows without a time.
    lastRefresh->setVisible(refreshedAt.has_value());
    if (refreshedAt)
        lastRefresh->setText(lastRefreshText(*refreshedAt, QLocale()));
    // Greyed out while a load runs; isLoadingChanged brings control back here to enable it.
    refresh->setEnabled(!model->context().isLoading());
}

} // namespace Ferrowind
