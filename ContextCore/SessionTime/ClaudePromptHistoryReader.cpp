/*
 * Turns the lines of a JSONL prompt history into prompts with a time, project and session. The
 * line reader passes each text to a callback, which parses it, collects three fields through
 * readLine, converts the time to seconds and drops the line if a step fails. The prompts are put
 * in time order once the whole file has been read.
 */
#include "ContextCore/SessionTime/ClaudePromptHistoryReader.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace ContextCore::ClaudePromptHistoryReader {

namespace {

namespace ondemand = simdjson::ondemand;

// Above this a timestamp counts milliseconds; exactly this many is still seconds.
constexpr double millisecondThreshold = 1e12;

// The views are borrowed from simdjson's buffers and last only until the parser takes its next
// document, so they are copied into strings before the callback returns.
struct Line {
    std::optional<double> timestamp;
    std::optional<std::string_view> project;
    std::optional<std::string_view> sessionId;
};

simdjson::error_code readLine(ondemand::document& document, Line& line)
{
    ondemand::object object;
    if (auto error = document.get_object().get(object))
        return error;
    return SessionTimeLines::forEachField(
        object, [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
            ondemand::value value = field.value();
            if (key == "timestamp") {
                ondemand::json_type type;
                if (auto error = value.type().get(type))
                    return error;
                double number = 0;
                // A value of the wrong type leaves the field unset and is not an error; the caller
                // then decides whether the line can do without it.
                if (type == ondemand::json_type::number && !value.get_double().get(number))
                    line.timestamp = number;
            } else if (key == "project" || key == "sessionId") {
                std::string_view text;
                if (!value.get_string().get(text))
                    (key == "project" ? line.project : line.sessionId) = text;
            }
            return simdjson::SUCCESS;
        });
}

} // namespace

std::expected<std::vector<SessionTimeHistoryPrompt>, SessionTimeReadError> read(
    const std::filesystem::path& url, const SessionTimeReadLimits& limits)
{
    // Taken once, so all lines are judged against the same clock.
    const double readStart = SessionTimeLines::now();
    ondemand::parser parser;
    std::vector<SessionTimeHistoryPrompt> prompts;
    const auto skipped = SessionTimeLines::read(url, limits, [&](std::string_view text) {
        ondemand::document document;
        // The third argument promises simdjson readable padding after the text, which the line
        // reader's buffer has to provide. A parse error skips this line alone.
        if (parser.iterate(text.data(), text.size(), text.size() + simdjson::SIMDJSON_PADDING).get(document))
            return true;
        Line line;
        if (readLine(document, line) || !line.timestamp || !line.project)
            return true;
        // 1,700,000,000,000 becomes 1,700,000,000 seconds, while 1,700,000,000 is kept as it is.
        const double time = *line.timestamp > millisecondThreshold ? *line.timestamp / 1000 : *line.timestamp;
        // A stray 1e300 would have the report build millions of periods.
        if (!SessionTimeLines::isPlausible(time, readStart))
            return true;
        // Without a session id the project stands in, so such prompts of one project share a
        // session.
        prompts.push_back({time, std::string(*line.project), std::string(line.sessionId.value_or(*line.project))});
        return true;
    });
    if (!skipped)
        return std::unexpected(skipped.error());
    // Sorting is skipped when the file is already in order; a plain sort could swap prompts with
    // equal times.
    if (!std::ranges::is_sorted(prompts, {}, &SessionTimeHistoryPrompt::time))
        std::ranges::stable_sort(prompts, {}, &SessionTimeHistoryPrompt::time);
    return prompts;
}

} // namespace ContextCore::ClaudePromptHistoryReader
