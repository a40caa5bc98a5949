/*
 * Feeds a JSON-lines file to a handler one document at a time and counts each line as blank,
 * malformed or accepted. A bad line only raises a count; the error result is for a file that could
 * not be opened.
 */
#include "ContextCore/Support/JSONLinesReader.h"

#include <algorithm>

namespace ContextCore {

namespace {

// Empty text counts as blank, as all_of holds for an empty range.
bool isBlank(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

} // namespace

std::expected<JSONLinesSummary, LineReadError> JSONLinesReader::read(
    const std::filesystem::path& path, LineReaderOptions options, const Handler& handler)
{
    // Raises too small a padding and keeps a larger one.
    options.paddingAfterLine = std::max<std::size_t>(options.paddingAfterLine, simdjson::SIMDJSON_PADDING);
    auto reader = LineReader::open(path, std::move(options));
    if (!reader)
        return std::unexpected(reader.error());

    JSONLinesSummary summary;
    while (const auto line = reader->next()) {
        if (isBlank(line->text)) {
            ++summary.linesBlank;
            continue;
        }
        simdjson::ondemand::document document;
        // iterate relies on the padding set above being readable after the text. Much of the JSON
        // is checked only as the handler reads it, so errors can still appear there.
        auto error
            = parser_.iterate(line->text.data(), line->text.size(), line->text.size() + simdjson::SIMDJSON_PADDING)
                  .get(document);
        if (!error) {
#if SIMDJSON_EXCEPTIONS
            // A handler may use the throwing accessors; a malformed line must not end the read.
            try {
                error = handler(document, *line);
            } catch (const simdjson::simdjson_error& thrown) {
                error = thrown.error();
            }
#else
            error = handler(document, *line);
#endif
        }
        if (error)
            ++summary.linesMalformed;
        else
            ++summary.linesAccepted;
    }
    summary.lines = reader->summary();
    return summary;
}

} // namespace ContextCore
