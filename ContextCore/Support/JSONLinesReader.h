#pragma once

#include "ContextCore/Support/LineReader.h"

#include <simdjson.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>

namespace ContextCore {

struct JSONLinesSummary {
    LineReadSummary lines; // what the line reader saw; its delivered lines include blank ones
    std::uint64_t linesAccepted = 0; // parsed, and the handler returned success
    std::uint64_t linesMalformed = 0;
    std::uint64_t linesBlank = 0;

    friend bool operator==(const JSONLinesSummary&, const JSONLinesSummary&) = default;
};

// Reads a JSON-lines log (one JSON value per line) with simdjson's on-demand API, so a handler pays
// only for the fields it reads. Lines are parsed in place in the line reader's buffer, which keeps
// simdjson's padding after every line: nothing is copied. One reader reuses its parser's buffers
// across files; it is not for use by two threads at once.
class JSONLinesReader {
public:
    // Called once per non-blank line with that line's document. Any error it returns (including the
    // ones simdjson reports while it reads a field) counts the line as malformed, as does a
    // simdjson_error it throws; either way reading goes on. A line is checked only as far as the
    // handler reads it. The document and the line's text are valid during the call only.
    using Handler = std::function<simdjson::error_code(simdjson::ondemand::document& document, const Line& line)>;

    // Lines that are empty or only JSON whitespace are skipped and counted as blank. The options'
    // padding is set here; the rest (limits, offsets, deadline, stop token) applies as given.
    std::expected<JSONLinesSummary, LineReadError> read(
        const std::filesystem::path& path, LineReaderOptions options, const Handler& handler);

private:
    simdjson::ondemand::parser parser_;
};

} // namespace ContextCore
