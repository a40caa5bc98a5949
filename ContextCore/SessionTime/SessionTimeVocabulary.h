#pragma once

#include "ContextCore/Support/RawValue.h"
#include "ContextCore/Support/StrictJson.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The words in which session time is recorded: what a stretch of an agent session was spent on,
// the coarse groups and shared-clock states the report adds up, friction signals, and one session
// read into a timeline. Instants are seconds since 1970 as doubles; spans are half-open.
namespace ContextCore {

enum class SessionTimeAgent { claude, codex };

template <> struct RawValueTable<SessionTimeAgent> {
    static constexpr std::array entries {
        std::pair {SessionTimeAgent::claude, std::string_view("Claude")},
        std::pair {SessionTimeAgent::codex, std::string_view("Codex")},
    };
};

enum class SessionTimeGroup { localRuns, ciCD, model, subagents, otherTools, you };

template <> struct RawValueTable<SessionTimeGroup> {
    static constexpr std::array entries {
        std::pair {SessionTimeGroup::localRuns, std::string_view("localRuns")},
        std::pair {SessionTimeGroup::ciCD, std::string_view("ciCD")},
        std::pair {SessionTimeGroup::model, std::string_view("model")},
        std::pair {SessionTimeGroup::subagents, std::string_view("subagents")},
        std::pair {SessionTimeGroup::otherTools, std::string_view("otherTools")},
        std::pair {SessionTimeGroup::you, std::string_view("you")},
    };
};

std::string_view title(SessionTimeGroup group);
// The groups whose time counts as the session being blocked on runs.
bool isBlockingRun(SessionTimeGroup group);

enum class SessionTimeState { working, waitingOnYou, ciOnly, backgroundOnly };

template <> struct RawValueTable<SessionTimeState> {
    static constexpr std::array entries {
        std::pair {SessionTimeState::working, std::string_view("working")},
        std::pair {SessionTimeState::waitingOnYou, std::string_view("waitingOnYou")},
        std::pair {SessionTimeState::ciOnly, std::string_view("ciOnly")},
        std::pair {SessionTimeState::backgroundOnly, std::string_view("backgroundOnly")},
    };
};

std::string_view title(SessionTimeState state);

enum class SessionTimeActivity {
    model,
    compaction,
    replyUnderMinute,
    replyFewMinutes,
    replyHalfHour,
    replyLong,
    answeringQuestion,
    interrupting,
    midTurnInput,
    ciWait,
    ciLogs,
    ciRerun,
    deployCheck,
    unitTests,
    e2e,
    lintFormat,
    buildCodegen,
    install,
    localStack,
    database,
    git,
    github,
    browser,
    scripts,
    shellRead,
    shellOther,
    sleepPoll,
    longExec,
    fileOps,
    web,
    mcp,
    subagents,
    agentCoordination,
    otherTool,
};

template <> struct RawValueTable<SessionTimeActivity> {
    using A = SessionTimeActivity;
    static constexpr std::array entries {
        std::pair {A::model, std::string_view("model")},
        std::pair {A::compaction, std::string_view("compaction")},
        std::pair {A::replyUnderMinute, std::string_view("replyUnderMinute")},
        std::pair {A::replyFewMinutes, std::string_view("replyFewMinutes")},
        std::pair {A::replyHalfHour, std::string_view("replyHalfHour")},
        std::pair {A::replyLong, std::string_view("replyLong")},
        std::pair {A::answeringQuestion, std::string_view("answeringQuestion")},
        std::pair {A::interrupting, std::string_view("interrupting")},
        std::pair {A::midTurnInput, std::string_view("midTurnInput")},
        std::pair {A::ciWait, std::string_view("ciWait")},
        std::pair {A::ciLogs, std::string_view("ciLogs")},
        std::pair {A::ciRerun, std::string_view("ciRerun")},
        std::pair {A::deployCheck, std::string_view("deployCheck")},
        std::pair {A::unitTests, std::string_view("unitTests")},
        std::pair {A::e2e, std::string_view("e2e")},
        std::pair {A::lintFormat, std::string_view("lintFormat")},
        std::pair {A::buildCodegen, std::string_view("buildCodegen")},
        std::pair {A::install, std::string_view("install")},
        std::pair {A::localStack, std::string_view("localStack")},
        std::pair {A::database, std::string_view("database")},
        std::pair {A::git, std::string_view("git")},
        std::pair {A::github, std::string_view("github")},
        std::pair {A::browser, std::string_view("browser")},
        std::pair {A::scripts, std::string_view("scripts")},
        std::pair {A::shellRead, std::string_view("shellRead")},
        std::pair {A::shellOther, std::string_view("shellOther")},
        std::pair {A::sleepPoll, std::string_view("sleepPoll")},
        std::pair {A::longExec, std::string_view("longExec")},
        std::pair {A::fileOps, std::string_view("fileOps")},
        std::pair {A::web, std::string_view("web")},
        std::pair {A::mcp, std::string_view("mcp")},
        std::pair {A::subagents, std::string_view("subagents")},
        std::pair {A::agentCoordination, std::string_view("agentCoordination")},
        std::pair {A::otherTool, std::string_view("otherTool")},
    };
};

std::string_view title(SessionTimeActivity activity);
SessionTimeGroup group(SessionTimeActivity activity);

enum class SessionTimeSignalKind { ciFixCycle, ciHandBack, commandTimeout, interrupt, toolError, compaction };

template <> struct RawValueTable<SessionTimeSignalKind> {
    static constexpr std::array entries {
        std::pair {SessionTimeSignalKind::ciFixCycle, std::string_view("ciFixCycle")},
        std::pair {SessionTimeSignalKind::ciHandBack, std::string_view("ciHandBack")},
        std::pair {SessionTimeSignalKind::commandTimeout, std::string_view("commandTimeout")},
        std::pair {SessionTimeSignalKind::interrupt, std::string_view("interrupt")},
        std::pair {SessionTimeSignalKind::toolError, std::string_view("toolError")},
        std::pair {SessionTimeSignalKind::compaction, std::string_view("compaction")},
    };
};

struct SessionTimeInterval {
    double start = 0;
    double end = 0; // may lie before start; duration() absorbs that
    SessionTimeActivity activity = SessionTimeActivity::otherTool;
    bool background = false; // changes the state, never the group

    double duration() const;
    SessionTimeState state() const;

    friend bool operator==(const SessionTimeInterval&, const SessionTimeInterval&) = default;
};

struct SessionTimeSignal {
    double time = 0;
    SessionTimeSignalKind kind = SessionTimeSignalKind::ciFixCycle;
    double seconds = 0; // 0 where the kind carries no duration

    friend bool operator==(const SessionTimeSignal&, const SessionTimeSignal&) = default;
};

// The intervals and prompt times of one timeline, held compactly: a large home's timelines hold
// millions of intervals, and at 24 bytes each they were most of a scan's memory. Every instant the
// readers make is a timestamp of whole milliseconds, so each is kept as the difference from the one
// before it in milliseconds, a variable-length integer of a few bytes, and an interval's activity
// and background flag as one byte. An instant that does not read back bit for bit from its
// milliseconds turns the whole list into plain doubles: nothing is ever rounded, and no difference
// can overflow, however long the session. The lists read back as the values that went in.
namespace SessionTimeSeriesForm {

// Whole milliseconds of `time` when they read back as exactly `time`.
std::optional<std::int64_t> milliseconds(double time);
// The instant the timestamp parser gives for these milliseconds since 1970.
double instant(std::int64_t milliseconds);

} // namespace SessionTimeSeriesForm

// One byte list of instants in time order or not, with a form tag; shared by the two lists below.
class SessionTimeSeriesBytes {
public:
    enum class Form : std::uint8_t { milliseconds, doubles };

    Form form() const { return form_; }
    std::size_t size() const { return count_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // The last instant's milliseconds in the milliseconds form, which a list read back needs to grow.
    std::int64_t lastMilliseconds() const { return previous_; }
    // Memory held, in bytes.
    std::size_t capacity() const { return bytes_.capacity(); }
    void shrink_to_fit() { bytes_.shrink_to_fit(); }

protected:
    void appendVarint(std::int64_t value);
    void appendDouble(double value);
    void appendByte(std::uint8_t value) { bytes_.push_back(value); }

    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
    Form form_ = Form::milliseconds;
    std::int64_t previous_ = 0; // the last instant's milliseconds, in the milliseconds form
};

class SessionTimeIntervals : public SessionTimeSeriesBytes {
public:
    using value_type = SessionTimeInterval;
    using size_type = std::size_t;

    // Reads each interval as it goes; the values are copies, not references into the list.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = SessionTimeInterval;
        using difference_type = std::ptrdiff_t;
        using reference = const SessionTimeInterval&;
        using pointer = const SessionTimeInterval*;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            auto copy = *this;
            ++*this;
            return copy;
        }
        friend bool operator==(const const_iterator& left, const const_iterator& right)
        {
            return left.at_ == right.at_;
        }

    private:
        friend class SessionTimeIntervals;
        const_iterator(const std::uint8_t* at, const std::uint8_t* end, Form form);
        void read();

        const std::uint8_t* at_ = nullptr; // the current interval's first byte
        const std::uint8_t* next_ = nullptr;
        const std::uint8_t* end_ = nullptr;
        Form form_ = Form::milliseconds;
        std::int64_t previous_ = 0;
        SessionTimeInterval value_ {};
    };
    using iterator = const_iterator;

    SessionTimeIntervals() = default;
    SessionTimeIntervals(std::initializer_list<SessionTimeInterval> intervals);
    SessionTimeIntervals(const std::vector<SessionTimeInterval>& intervals); // NOLINT: reads as the vector it replaced

    void push_back(const SessionTimeInterval& interval);
    // Room for about `count` intervals of the usual size.
    void reserve(std::size_t count) { bytes_.reserve(count * 5); }
    bool empty() const { return count_ == 0; }
    const_iterator begin() const;
    const_iterator end() const;
    SessionTimeInterval front() const;
    // Walks the list: for tests and rare uses.
    SessionTimeInterval back() const;
    SessionTimeInterval at(std::size_t index) const;
    std::vector<SessionTimeInterval> values() const;

    // The list whose bytes() and form() are these, or none when they are not such a list's.
    static std::optional<SessionTimeIntervals> fromBytes(Form form, std::span<const std::uint8_t> bytes);
    static std::optional<SessionTimeIntervals> fromBytes(Form form, std::vector<std::uint8_t>&& bytes);
    // The list of bytes known to be a list's own, with its size() and lastMilliseconds(): taken as
    // they are, without the walk fromBytes() makes.
    static SessionTimeIntervals fromCheckedBytes(
        Form form, std::vector<std::uint8_t>&& bytes, std::size_t count, std::int64_t last);

    // Equal lists have equal bytes: a list's form follows from its values alone.
    friend bool operator==(const SessionTimeIntervals& left, const SessionTimeIntervals& right);
    friend bool operator==(const SessionTimeIntervals& left, const std::vector<SessionTimeInterval>& right);

private:
    void appendAs(Form form, const SessionTimeInterval& interval);
};

class SessionTimePrompts : public SessionTimeSeriesBytes {
public:
    using value_type = double;
    using size_type = std::size_t;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = double;
        using difference_type = std::ptrdiff_t;
        using reference = const double&;
        using pointer = const double*;

        const_iterator() = default;
        reference operator*() const { return value_; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            auto copy = *this;
            ++*this;
            return copy;
        }
        friend bool operator==(const const_iterator& left, const const_iterator& right)
        {
            return left.at_ == right.at_;
        }

    private:
        friend class SessionTimePrompts;
        const_iterator(const std::uint8_t* at, const std::uint8_t* end, Form form);
        void read();

        const std::uint8_t* at_ = nullptr;
        const std::uint8_t* next_ = nullptr;
        const std::uint8_t* end_ = nullptr;
        Form form_ = Form::milliseconds;
        std::int64_t previous_ = 0;
        double value_ = 0;
    };
    using iterator = const_iterator;

    SessionTimePrompts() = default;
    SessionTimePrompts(std::initializer_list<double> prompts);
    SessionTimePrompts(const std::vector<double>& prompts); // NOLINT: reads as the vector it replaced

    void push_back(double prompt);
    void reserve(std::size_t count) { bytes_.reserve(count * 4); }
    bool empty() const { return count_ == 0; }
    const_iterator begin() const;
    const_iterator end() const;
    double front() const;
    double back() const;
    double at(std::size_t index) const;
    std::vector<double> values() const;

    static std::optional<SessionTimePrompts> fromBytes(Form form, std::span<const std::uint8_t> bytes);
    static std::optional<SessionTimePrompts> fromBytes(Form form, std::vector<std::uint8_t>&& bytes);
    static SessionTimePrompts fromCheckedBytes(
        Form form, std::vector<std::uint8_t>&& bytes, std::size_t count, std::int64_t last);

    friend bool operator==(const SessionTimePrompts& left, const SessionTimePrompts& right);
    friend bool operator==(const SessionTimePrompts& left, const std::vector<double>& right);

private:
    void appendAs(Form form, double prompt);
};

// One session file read into attributed time.
struct SessionTimeline {
    std::string id;
    SessionTimeAgent agent = SessionTimeAgent::claude;
    std::optional<std::string> folder;
    bool isSubagent = false;
    SessionTimeIntervals intervals; // in the order the reader produced them
    SessionTimePrompts prompts;
    std::vector<SessionTimeSignal> signals;

    friend bool operator==(const SessionTimeline&, const SessionTimeline&) = default;
};

// One line of Claude Code's prompt history.
struct SessionTimeHistoryPrompt {
    double time = 0;
    std::string folder;
    std::string session;

    friend bool operator==(const SessionTimeHistoryPrompt&, const SessionTimeHistoryPrompt&) = default;
};

namespace SessionTimeRules {
// The longest gap a reader still attributes to the person; beyond it the person is away.
inline constexpr double awayAfter = 7200;
// How long one prompt keeps the person counted as active.
inline constexpr double activeWindow = 900;
// How long one history prompt keeps its session counted as live.
inline constexpr double historyLiveWindow = 1800;
} // namespace SessionTimeRules

// JSON forms, as the session-time cache stores them. Enumerations are their raw value strings; an
// interval is the array [start, end, activity, background]. Encoding never fails here; a value that
// is not finite is refused when the document is dumped with StrictJson.
StrictJson::Json toJson(const SessionTimeInterval& interval);
StrictJson::Json toJson(const SessionTimeSignal& signal);
StrictJson::Json toJson(const SessionTimeline& timeline);
StrictJson::Json toJson(const SessionTimeHistoryPrompt& prompt);

std::expected<SessionTimeAgent, JsonDecodingError> decodeSessionTimeAgent(const StrictJson& json);
std::expected<SessionTimeActivity, JsonDecodingError> decodeSessionTimeActivity(const StrictJson& json);
std::expected<SessionTimeSignalKind, JsonDecodingError> decodeSessionTimeSignalKind(const StrictJson& json);
std::expected<SessionTimeInterval, JsonDecodingError> decodeSessionTimeInterval(const StrictJson& json);
std::expected<SessionTimeSignal, JsonDecodingError> decodeSessionTimeSignal(const StrictJson& json);
std::expected<SessionTimeline, JsonDecodingError> decodeSessionTimeline(const StrictJson& json);
std::expected<SessionTimeHistoryPrompt, JsonDecodingError> decodeSessionTimeHistoryPrompt(const StrictJson& json);

// Reads a raw-value enumeration; a string that is no raw value is a wrong-type fault at its path.
template <RawValueEnum E> std::expected<E, JsonDecodingError> decodeRawValue(const StrictJson& json)
{
    auto text = json.string();
    if (!text)
        return std::unexpected(text.error());
    if (auto value = fromString<E>(*text))
        return *value;
    return std::unexpected(
        JsonDecodingError {JsonDecodingError::Kind::wrongType, json.path(), JsonType::string, JsonType::string, 0});
}

} // namespace ContextCore
