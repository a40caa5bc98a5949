#pragma once

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Usage/LocalUsageReport.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Ferrowind {

// What the activity answers view shows for one drawing, computed from the model's usage state and the
// view's own choices; no widgets, so every text is checked without a window.
struct ActivityAnswersContent {
    struct Input {
        const ContextCore::LocalUsageReport* report = nullptr; // none before the first usage read
        bool usageLoading = false;
        std::optional<QString> usageError;
        ContextCore::AgentRuntime runtime = ContextCore::AgentRuntime::codex;
        QString folder; // empty: all recorded folders
        int days = 7; // 0: all indexed history
        ContextCore::Instant now;
    };

    // One of the largest sessions.
    struct LargestSession {
        QString id;
        QString project; // "Project not recorded" when none
        QString detail; // "1,234 total tokens · <last activity>"
        QString evidence; // three lines: session, models, what the index cannot tell
        std::optional<QString> reviewFolder; // the project, when it is an absolute path

        friend bool operator==(const LargestSession&, const LargestSession&) = default;
    };

    QString folderMenuTitle;
    QStringList recordedFolders; // the agent's absolute project paths, once each, in ascending order
    std::optional<QString> folderPath; // shown below the pickers while a folder is chosen
    QString countLine;
    QString filterStatement;
    std::optional<QString> missingNote;
    bool showsHint = false; // no matching session: the hint and "Open agent usage"
    std::optional<QString> errorLine;
    QString refreshTitle;
    bool refreshEnabled = true;
    bool showsSessions = false;
    QString sums;
    std::vector<LargestSession> largest;

    static ActivityAnswersContent make(const Input& input, const QLocale& locale = QLocale());

    // "codex": the agent key of the usage history and the sessions.
    static QString agentKey(ContextCore::AgentRuntime runtime);
    static QStringList foldersRecordedFor(
        const ContextCore::LocalUsageReport* report, ContextCore::AgentRuntime runtime);

    friend bool operator==(const ActivityAnswersContent&, const ActivityAnswersContent&) = default;
};

} // namespace Ferrowind
