#pragma once

#include "app/Core/BackgroundJobs.h"
#include "app/Core/SessionTimeChoices.h"
#include "app/Shell/ContextChoice.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FirstFitContainer.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>

namespace ContextCore {
struct SessionTimeReport;
struct SessionTimeSnapshot;
} // namespace ContextCore

class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;
class SessionTimeVisibility;

// The session-time screen: where local Claude Code and Codex session time went. The user picks
// agents, folder, range, period length and zone, starts a read and follows its progress, then reads
// the report's sections. Once the user has read on this computer, the screen reads again by itself
// every interval (120 s) while its window can be seen.
class SessionTimeView : public QWidget {
    Q_OBJECT
public:
    // Set once the user starts a read on this computer; never cleared by the program.
    static constexpr const char* readKey = "ferrowindSessionTimeRead";
    static constexpr std::chrono::milliseconds defaultInterval = std::chrono::seconds(120);
    // How many workspace keys the folder menu offers.
    static constexpr int workspaceLimit = 15;

    explicit SessionTimeView(
        FerrowindModel* model, std::chrono::milliseconds interval = defaultInterval, QWidget* parent = nullptr);
    ~SessionTimeView() override;

    bool hasRead() const;

    // "Reading sessions…" before the scan knows its total, then "Reading 20 of 143 files…".
    static QString progressText(std::int64_t read, std::int64_t total);
    static double progressFraction(std::int64_t read, std::int64_t total);
    QString progressText() const;
    double progressFraction() const;

    // The menus' choices.
    static QList<ContextChoice<QString>> workspaceChoices(const QStringList& keys, const QString& current);
    // The system entry ("System (GMT)"), then the fixed zones but the system's own.
    static QList<ContextChoice<QString>> zoneChoices(const QString& systemZoneID, const QString& systemAbbreviation);
    static QList<ContextChoice<QString>> zoneChoices();
    // The system zone's abbreviation now, or its identifier when it has none.
    static QString systemZoneName();
    QStringList workspaceKeys() const;

    // The read button of the arrangement on screen.
    FerrowindButton* readButton() const;
    SessionTimeVisibility* visibility() const { return visibility_; }
    FirstFitContainer* controls() const { return controls_; }
    // The report's sections, or the empty panel; exactly one of them exists.
    QWidget* report() const { return report_; }
    QWidget* emptyPanel() const { return emptyPanel_; }
    QLabel* emptyHeadline() const { return emptyHeadline_; }
    QLabel* emptyCaption() const { return emptyCaption_; }
    QProgressBar* progressBar() const { return progressBar_; }
    Disclosure* notesDisclosure() const { return notesDisclosure_; }
    // Reads this screen started by itself (at first show or after a sleep).
    int automaticReads() const { return automaticReads_; }

    // The report's sections in order, notes folded; what the screen shows for a report worth showing.
    static QWidget* content(const ContextCore::SessionTimeReport& report,
        const ContextCore::SessionTimeSnapshot* snapshot, const QString& home);

    // Presses the read button: remembers that the user reads, then reads.
    void read();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildControls();
    QWidget* makeControls(bool wide);
    void refreshReadButtons();
    void holdFocusFrom(QWidget* leaving);
    void rebuildContent();
    void refreshEmptyPanel();
    QWidget* makeEmptyPanel();
    QWidget* makeReport();

    // The automatic-read loop: a first read when nothing was read yet, then a sleep of the interval
    // on a clock that counts while the computer sleeps, then a read while the window is on view.
    void startLoop();
    void sleep();
    void tick();
    void readAutomatically();

    FerrowindModel* model_;
    std::chrono::milliseconds interval_;
    SessionTimeVisibility* visibility_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* controlsHost_ = nullptr;
    QVBoxLayout* contentHost_ = nullptr;
    QPointer<FirstFitContainer> controls_;
    QList<QPointer<FerrowindButton>> readButtons_;
    QStringList shownKeys_;
    QPointer<QWidget> report_;
    QPointer<QWidget> emptyPanel_;
    QPointer<QLabel> emptyHeadline_;
    QPointer<QLabel> emptyCaption_;
    QPointer<QProgressBar> progressBar_;
    QPointer<Disclosure> notesDisclosure_;
    bool notesExpanded_ = false;
    // The keyboard was on the read button when a read disabled it or the controls were rebuilt.
    bool focusOnReadButton_ = false;
    bool loopStarted_ = false;
    QTimer sleepTimer_;
    std::int64_t sleepStartedMs_ = 0;
    int automaticReads_ = 0;
    BackgroundJobs jobs_;
};

} // namespace Ferrowind
