#pragma once

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Usage/AgentActivityFiles.h"
#include "ContextCore/Usage/LocalUsageReport.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Ferrowind {

// What the recorded activity view shows for one drawing: the agent's indexed usage and the last scan
// of its activity files. No widgets, so every text is checked without a window.
struct RecordedActivityContent {
    static constexpr std::size_t rowLimit = 5;

    struct Input {
        const ContextCore::LocalUsageReport* report = nullptr;
        bool usageLoading = false;
        ContextCore::AgentRuntime runtime = ContextCore::AgentRuntime::codex;
        const ContextCore::AgentActivityFiles* snapshot = nullptr; // the last completed scan
        bool scanning = false;
        bool expanded = false;
        QString home; // for "~"
        // Whether a project path names something on disk now; by default the file system.
        std::function<bool(const QString&)> exists;
    };

    struct SessionRow {
        QString project;
        QString detail; // "<last activity> · 1,234 generated tokens"
        std::optional<QString> inspectFolder; // an absolute project that exists

        friend bool operator==(const SessionRow&, const SessionRow&) = default;
    };

    struct FileRow {
        QString path; // as recorded, for "reveal"
        QString shownPath; // with "~"
        QString updated; // "Updated " + abbreviated date and short time

        friend bool operator==(const FileRow&, const FileRow&) = default;
    };

    enum class Indexed { sessions, devinDays, nothing };

    QString title;
    QString refreshTitle;
    bool refreshEnabled = true;

    Indexed indexed = Indexed::nothing;
    QString sessionCount; // for Indexed::sessions
    std::vector<SessionRow> sessions; // at most five
    std::vector<QString> devinDays; // at most five
    QString indexedNote; // the Devin note, or the line shown when nothing is indexed

    bool showsFiles = false; // a scan of this agent has finished; else "Finding local activity files…"
    QString filesTitle;
    QString status;
    bool statusPartial = false;
    QString root;
    std::vector<FileRow> files;
    std::optional<QString> showAllTitle; // six files or more

    bool showsCursorDashboard = false;

    static RecordedActivityContent make(const Input& input, const QLocale& locale = QLocale());

    // Input + cache creation + output, saturating.
    static std::uint64_t generatedTokens(const ContextCore::UsageSession& session);
    // "Dec 18, 2026, 1:05 AM" in the locale: its long date with abbreviated month names and no weekday,
    // then its short time.
    static QString abbreviatedDateTime(const QDateTime& date, const QLocale& locale);

    friend bool operator==(const RecordedActivityContent&, const RecordedActivityContent&) = default;
};

} // namespace Ferrowind
