#pragma once

#include "app/Core/BackgroundJobs.h"
#include "app/Usage/RecordedActivityContent.h"

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Usage/AgentActivityFiles.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;

// One agent's indexed usage (recorded sessions, or Devin's daily totals) and the newest files of its
// local activity folder, found by a bounded metadata-only scan off the main thread. Read-only: its
// actions rescan, reread the usage history, reveal a file, or hand the user on with a filter set.
class AgentRecordedActivityView : public QWidget {
    Q_OBJECT
public:
    // Lists the agent's activity files; runs on a worker thread and returns soon once `stop` asks.
    using Scanner = std::function<ContextCore::AgentActivityFiles(
        ContextCore::AgentRuntime runtime, const std::filesystem::path& home, std::stop_token stop)>;
    static constexpr std::int64_t entryLimit = 12000;
    // Cursor keeps its usage figures in its web dashboard, not on disk.
    static inline const QUrl cursorDashboard {QStringLiteral("https://cursor.com/dashboard")};

    AgentRecordedActivityView(FerrowindModel* model, ContextCore::AgentRuntime runtime, QWidget* parent = nullptr,
        Scanner scanner = defaultScanner());

    static Scanner defaultScanner();

    ContextCore::AgentRuntime runtime() const { return runtime_; }
    // Another agent: a new scan starts, and the earlier agent's files are no longer shown.
    void setRuntime(ContextCore::AgentRuntime runtime);

    const std::optional<ContextCore::AgentActivityFiles>& snapshot() const { return snapshot_; }
    bool isScanning() const { return scanning_; }
    bool isExpanded() const { return expanded_; }
    int revision() const { return revision_; }

    // What the view shows now.
    RecordedActivityContent content() const;

    // The buttons' actions.
    void refreshHistory();
    void toggleExpanded();
    void inspectFolder(const QString& project);
    void openUsageHistory();
    void reveal(const QString& path);
    void openCursorDashboard();

    void setRevealer(std::function<void(const QString&)> revealer) { revealer_ = std::move(revealer); }
    void setLinkOpener(std::function<void(const QUrl&)> opener) { linkOpener_ = std::move(opener); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Cancels a running scan (its result is dropped) and starts one for the current agent.
    void startScan();
    void rebuild();
    QWidget* header(const RecordedActivityContent& content);
    void addIndexedUsage(const RecordedActivityContent& content);
    QWidget* files(const RecordedActivityContent& content);

    FerrowindModel* model_;
    ContextCore::AgentRuntime runtime_;
    Scanner scanner_;
    std::optional<ContextCore::AgentActivityFiles> snapshot_;
    int revision_ = 0;
    bool expanded_ = false;
    bool scanning_ = false;
    bool started_ = false;
    // The files group's own open state, kept across redraws.
    bool filesOpen_ = false;
    std::function<void(const QString&)> revealer_;
    std::function<void(const QUrl&)> linkOpener_;

    BackgroundJobs::Sequence scans_;
    BackgroundJobs jobs_;
    QVBoxLayout* body_;
};

} // namespace Ferrowind
