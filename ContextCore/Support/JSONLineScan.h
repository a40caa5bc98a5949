#pragma once

#include "ContextCore/Support/LineReader.h"

#include <simdjson.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

// The line-level technique of the readers of agents' JSON-lines logs, which are large and where few
// lines matter: a look at a line's raw bytes decides whether it can matter at all, and only then does
// simdjson's on-demand API read the few fields needed, in place in the line reader's padded buffer.
namespace ContextCore::JSONLineScan {

// The length of a line as it stands in the file, its "\n" or "\r\n" counted. The line reader leaves
// the line break in its buffer just after the text (and spaces after a last line without one), so
// the reader must keep at least one byte of padding after each line.
inline std::size_t lengthWithLineBreak(const Line& line)
{
    const char after = line.text.data()[line.text.size()];
    return line.text.size() + (after == '\r' ? 2 : after == '\n' ? 1 : 0);
}

// A text looked for in a line's raw bytes. Every line of a log is searched, often for markers that
// begin with a byte found every few columns of JSON (a quote), where a search that stops at each
// occurrence of the first byte crawls. So two of the marker's bytes that are rare in JSON logs are
// looked for a block of places at a time, and the rest is compared only where both fit.
class Marker {
public:
    constexpr explicit Marker(std::string_view text)
        : text_(text)
    {
        std::size_t rarest = 0;
        for (std::size_t index = 1; index < text.size(); ++index)
            if (rarity(text[index]) > rarity(text[rarest]))
                rarest = index;
        // The other one as rare as can be, and of equals the farthest away.
        std::size_t other = rarest;
        const auto distance = [&](std::size_t index) { return index > rarest ? index - rarest : rarest - index; };
        for (std::size_t index = 0; index < text.size(); ++index)
            if (index != rarest
                && (other == rarest || rarity(text[index]) > rarity(text[other])
                    || (rarity(text[index]) == rarity(text[other]) && distance(index) > distance(other))))
                other = index;
        rarest_ = rarest;
        rareByteFirst_ = rarity(text[rarest]) >= 50;
        first_ = rarest < other ? rarest : other;
        second_ = rarest < other ? other : rarest;
    }

    // Whether `bytes` hold the marker.
    bool in(std::string_view bytes) const;

    std::string_view text() const { return text_; }

private:
    // Quotes, colons, commas and spaces are everywhere in JSON; lower-case letters nearly so, the
    // more so the more frequent in English keys and words; digits, underscores and brackets less;
    // capitals and other punctuation least.
    static constexpr int rarity(char c)
    {
        if (c == '"' || c == ':' || c == ',' || c == ' ')
            return 0;
        constexpr std::string_view byFrequency = "etaoinsrhldcumfpgwybvkxjqz";
        if (const auto rank = byFrequency.find(c); rank != std::string_view::npos)
            return 10 + static_cast<int>(rank);
        if ((c >= '0' && c <= '9') || c == '_' || c == '{' || c == '}' || c == '[' || c == ']')
            return 40;
        return 50;
    }

    std::string_view text_;
    // Where the two rare bytes are in the marker; the same place for a marker of one byte.
    std::size_t first_ = 0;
    std::size_t second_ = 0;
    // The rarest byte; when it is rare enough, the text is first searched for it alone.
    std::size_t rarest_ = 0;
    bool rareByteFirst_ = false;
};

// Whether `text` is exactly `word`, compared in place: the readers compare every key this way.
template <std::size_t N> bool is(std::string_view text, const char (&word)[N])
{
    return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

// The same for a field that may be missing, which is no word.
template <std::size_t N> bool is(const std::optional<std::string_view>& text, const char (&word)[N])
{
    return text && is(*text, word);
}

// A value's text, none for a value of another kind.
std::optional<std::string_view> stringOf(simdjson::ondemand::value value);
// Whether a value is the boolean true.
bool isTrue(simdjson::ondemand::value value);

// Hands each field of `object` to `visit(key, field)` in order, the key unescaped; the first
// failure, of the JSON or of `visit`, ends the walk and is returned.
template <class Visit> simdjson::error_code forEachField(simdjson::ondemand::object object, Visit&& visit)
{
    for (auto fieldResult : object) {
        simdjson::ondemand::field field;
        if (auto error = std::move(fieldResult).get(field))
            return error;
        std::string_view key;
        if (auto error = field.unescaped_key().get(key))
            return error;
        if (auto error = visit(key, field))
            return error;
    }
    return simdjson::SUCCESS;
}

} // namespace ContextCore::JSONLineScan
