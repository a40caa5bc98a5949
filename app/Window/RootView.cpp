#include "app/Window/RootView.h"

#include "app/Core/ContextStartupCheck.h"
#include "app/Core/ContextUIResources.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ScreenFocus.h"
#include "app/Shell/ShellStyle.h"
#include "app/Shell/Sidebar.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Window/DetailScreens.h"
#include "app/Window/SourcesHubView.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace Ferrowind {

RootView::RootView(FerrowindModel& model, bool refreshOnAppear, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , refreshOnAppear_(refreshOnAppear)
    , sidebar_(new Sidebar(model))
    , focus_(new ScreenFocus(
          sidebar_, [this] { return detail_; }, this))
    , detailLayout_(new QVBoxLayout)
{
    // The theme: the kit's fonts once per process, the application's palette for every kit widget
    // inside, its colours, base font and dark background for plain Qt widgets too.
    ContextUIResources::loaded();
    SymbolIcon::installForKit();
    QuillonUI::qnTheme(this, FerrowindTheme::palette());
    setStyleSheet(shellStyleSheet());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar_);
    layout->addWidget(dividerLine(Qt::Vertical));
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    layout->addLayout(detailLayout_, 1);

    connect(&model_.navigation(), &NavigationModel::sectionChanged, this, &RootView::showDetail);
    connect(&model_.navigation(), &NavigationModel::evidenceOpenChanged, this, &RootView::showDetail);
    shown_ = currentDetail();
    showDetail();
}

RootView::Detail RootView::currentDetail() const
{
    if (model_.navigation().evidenceOpen())
        return Detail::hub;
    switch (model_.navigation().section().value_or(AppSection::overview)) {
    case AppSection::overview:
        return Detail::overview;
    case AppSection::skills:
        return Detail::skills;
    case AppSection::memory:
        return Detail::memory;
    case AppSection::projects:
        return Detail::projects;
    case AppSection::telemetry:
        return Detail::telemetry;
    }
    return Detail::overview;
}

void RootView::showDetail()
{
    const Detail wanted = currentDetail();
    if (detail_ && wanted == shown_)
        return;
    shown_ = wanted;
    if (detail_) {
        detailLayout_->removeWidget(detail_);
        detail_->hide();
        detail_->deleteLater();
    }
    switch (wanted) {
    case Detail::hub:
        detail_ = new SourcesHubView(model_);
        break;
    case Detail::overview:
        detail_ = new LiveRunsView(model_);
        break;
    case Detail::skills:
        detail_ = DetailScreens::makeSkillsLedger(model_);
        break;
    case Detail::memory:
        detail_ = DetailScreens::makeMemoryLibrary(model_);
        break;
    case Detail::projects:
        detail_ = DetailScreens::makeProjectsContext(model_);
        break;
    case Detail::telemetry:
        detail_ = DetailScreens::makeTelemetry(model_);
        break;
    }
    detail_->setObjectName(QStringLiteral("detail"));
    detailLayout_->addWidget(detail_, 1);
    // The section the user opened takes the keyboard focus, so the next Tab continues inside it
    // instead of in the sidebar. The new screen shows once control returns to the event loop.
    QTimer::singleShot(0, detail_, [this, opened = detail_] {
        if (opened == detail_)
            focusContent();
    });
}

void RootView::focusContent()
{
    if (!detail_ || !isActiveWindow())
        return;
    // The first control of the screen in reading order; the screen itself when it has none.
    QWidget* target = focus_->firstStop();
    (target ? target : detail_)->setFocus(Qt::OtherFocusReason);
}

bool RootView::focusNextPrevChild(bool next)
{
    return focus_->moveFocus(next) || QWidget::focusNextPrevChild(next);
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    if (!refreshOnAppear_ || ContextStartupCheck::enabled())
        return;
    model_.refresh();
}

} // namespace Ferrowind

#include "moc_RootView.cpp"
