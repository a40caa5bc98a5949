/*
 * Reads a skill's metadata from the block between "---" lines at the head of its text, using a
 * small line grammar instead of a full YAML parser. readMetadata takes one line at a time, has
 * keyLineOf remove comments and outer blanks, and stores the keys it knows after cleanScalar or
 * parseBool has worked on their values. Two flags carry state from line to line: one while an
 * indented block description is gathered, the other while dashed triggers are. splitLines and
 * stripYAMLComment also serve the Codex policy parser, so changes to them reach it too.
 */
#include "ContextCore/Skills/Frontmatter.h"

#include "ContextCore/Support/UnicodeText.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace ContextCore::FrontmatterGrammar {

namespace {

// Callers must pass the raw line, because the trimmed key line has lost its indentation.
bool startsWithSpaceOrTab(std::string_view line)
{
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

bool isBlockMarker(std::string_view value)
{
    return value == ">" || value == "|";
}

// Removes every "[" and "]" at both ends, splits at commas and cleans each piece.
std::vector<std::string> readInlineList(std::string_view value)
{
    const auto isBracket = [](char c) { return c == '[' || c == ']'; };
    while (!value.empty() && isBracket(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isBracket(value.back()))
        value.remove_suffix(1);

    std::vector<std::string> words;
    std::size_t start = 0;
    // The start may equal the size after a trailing comma: for "a,b," it reaches 4, the last piece
    // is empty and is dropped, and the loop ends.
    while (start <= value.size()) {
        const std::size_t comma = value.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? value.size() : comma;
        const std::string_view piece = value.substr(start, end - start);
        if (!piece.empty())
            words.push_back(cleanScalar(piece));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return words;
}

// A line without its comment, trimmed. A line of printable ASCII (and tabs) without "#", nearly
// every line, needs neither the comment scan nor Unicode trimming nor a copy: a block description of
// thousands of short lines is read at the speed of the bytes.
std::string_view keyLineOf(std::string_view raw, std::string& storage)
{
    const bool plain = std::all_of(raw.begin(), raw.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative, so the range test needs the
        // unsigned value.
        const auto byte = static_cast<unsigned char>(c);
        return byte != '#' && ((byte >= 0x20 && byte < 0x7F) || byte == '\t');
    });
    if (!plain) {
        // The returned view points into storage here and is valid only until storage is next
        // changed. On the fast path it points into the raw line instead.
        storage = UnicodeText::trim(stripYAMLComment(raw));
        return storage;
    }
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!raw.empty() && isBlank(raw.front()))
        raw.remove_prefix(1);
    while (!raw.empty() && isBlank(raw.back()))
        raw.remove_suffix(1);
    return raw;
}

} // namespace

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    // One more than the number of line feeds is the exact number of lines, so the vector doesn't
    // have to grow.
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    while (true) {
        const std::size_t feed = text.find('\n', start);
        // What follows the last feed is a line even when empty: "a\n" gives "a" and "", and an
        // empty text gives one empty line. A carriage return is kept here, as no feed follows it.
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, feed - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = feed + 1;
    }
    return lines;
}

// Cuts the line at the first "#" that stands outside quotes and is either at the start or after
// white space. So "a#b" stays whole, while "a #b" becomes "a " with its trailing space, which
// callers trim.
std::string stripYAMLComment(std::string_view line)
{
    enum class Quote { none, doubleQuoted, singleQuoted };
    Quote quote = Quote::none;
    bool escaped = false;
    // Negative means no usable previous character. U8_NEXT also gives a negative value for
    // malformed bytes, so the check for zero or more keeps both out of the white space test.
    UChar32 previous = -1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    std::int32_t index = 0;
    while (index < length) {
        const std::int32_t start = index;
        UChar32 c = 0;
        // This moves index past the whole character, so start is what marks the place to cut.
        U8_NEXT(bytes, index, length, c);
        switch (quote) {
        case Quote::none:
            if (c == '"')
                quote = Quote::doubleQuoted;
            else if (c == '\'')
                quote = Quote::singleQuoted;
            else if (c == '#'
                && (start == 0 || (previous >= 0 && UnicodeText::isWhiteSpace(static_cast<char32_t>(previous)))))
                return std::string(line.substr(0, static_cast<std::size_t>(start)));
            break;
        case Quote::doubleQuoted:
            if (c == '"' && !escaped)
                quote = Quote::none;
            // Updated after the quote test, because the flag tells whether the character just
            // tested was escaped. A second backslash clears it, so the quote after two backslashes
            // does close the string.
            escaped = c == '\\' ? !escaped : false;
            break;
        case Quote::singleQuoted:
            // A doubled quote inside the string closes it and at once opens it again, so the state
            // is right after the pair.
            if (c == '\'')
                quote = Quote::none;
            break;
        }
        previous = c;
    }
    return std::string(line);
}

std::string cleanScalar(std::string_view value)
{
    std::string trimmed = UnicodeText::trim(value);
    // The quotes are single bytes, so two bytes here are also two characters.
    if (trimmed.size() >= 2) {
        // Only one matching outer pair is removed, and escapes inside it stay as written. A lone
        // quote is too short to be a pair and is kept.
        const char first = trimmed.front();
        const char last = trimmed.back();
        if ((first == '"' && last == '"') || (first == '\'' && last == '\''))
            return trimmed.substr(1, trimmed.size() - 2);
    }
    return trimmed;
}

// Quotes are removed and case is ignored, so a quoted "Yes" is true. Any other word, or an empty
// value, gives nothing, which keeps "not understood" apart from false.
std::optional<bool> parseBool(std::string_view value)
{
    const std::string word = UnicodeText::lowercased(cleanScalar(value));
    if (word == "true" || word == "yes" || word == "1")
        return true;
    if (word == "false" || word == "no" || word == "0")
        return false;
    return std::nullopt;
}

Frontmatter readMetadata(std::string_view text)
{
    // Editors on other systems often start a file with a byte-order mark; it is not part of "---".
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // The lines as splitLines gives them, taken one at a time: the front matter usually ends early,
    // and a huge one is not listed first.
    const auto firstFeed = text.find('\n');
    // A single line can't hold front matter, even if it is "---".
    if (firstFeed == std::string_view::npos)
        return {};
    std::string_view first = text.substr(0, firstFeed);
    if (first.ends_with('\r'))
        first.remove_suffix(1);
    if (UnicodeText::trim(first) != "---")
        return {};
    std::string_view rest = text.substr(firstFeed + 1);
    bool more = true;
    const auto nextLine = [&] {
        const auto feed = rest.find('\n');
        // The last line has no feed. It is still returned, and clearing the flag ends the loop
        // after it, so front matter without a closing "---" runs to the end of the text.
        if (feed == std::string_view::npos) {
            more = false;
            return rest;
        }
        std::string_view line = rest.substr(0, feed);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        rest.remove_prefix(feed + 1);
        return line;
    };

    Frontmatter result;
    bool blockDescription = false;
    bool triggerList = false;
    // Declared outside the loop because the key line may be a view into it. Each line may
    // overwrite it, so values that are kept must be copied out.
    std::string storage;
    while (more) {
        const std::string_view raw = nextLine();
        const std::string_view keyLine = keyLineOf(raw, storage);
        if (keyLine == "---")
            break;

        // This comes before the key tests, so an indented "name: x" inside a block is description
        // text. After "description: >", the lines "  one" and "  two" give "one two".
        if (blockDescription && startsWithSpaceOrTab(raw)) {
            // Appended in place: a block of many short lines must not copy the text per line.
            if (!keyLine.empty() && result.description) {
                result.description->push_back(' ');
                result.description->append(keyLine);
            } else if (!keyLine.empty())
                result.description = std::string(keyLine);
            continue;
        }

        const std::string_view key = keyLine;
        const auto restAfter = [&](std::string_view prefix) -> std::optional<std::string_view> {
            if (key.starts_with(prefix))
                return key.substr(prefix.size());
            return std::nullopt;
        };

        if (const auto nameValue = restAfter("name:")) {
            result.name = cleanScalar(*nameValue);
            blockDescription = triggerList = false;
        } else if (const auto descriptionValue = restAfter("description:")) {
            std::string value = cleanScalar(*descriptionValue);
            // A block marker clears any earlier description, so the new block doesn't add to it.
            // If no text follows, the description stays unset.
            blockDescription = isBlockMarker(value);
            if (blockDescription)
                result.description.reset();
            else
                result.description = std::move(value);
            triggerList = false;
        } else if (const auto disableValue = restAfter("disable-model-invocation:")) {
            result.disableModelInvocation = parseBool(cleanScalar(*disableValue));
            blockDescription = triggerList = false;
        } else if (const auto invocableValue = restAfter("user-invocable:")) {
            // Only spaces are trimmed, so the raw text keeps its quotes and remains available when
            // parseBool can't interpret it. It is parsed before being moved away.
            std::string invocable = UnicodeText::trimSpaces(*invocableValue);
            result.userInvocable = parseBool(invocable);
            result.rawUserInvocable = std::move(invocable);
            blockDescription = triggerList = false;
        } else if (const auto triggersValue = restAfter("triggers:")) {
            const std::string value = cleanScalar(*triggersValue);
            // An inline "[]" sets an empty list at once. Otherwise the items must come from the
            // dashed lines that follow, and with none of them this key sets nothing.
            const bool inlineList = value.starts_with('[');
            if (inlineList)
                result.triggers = readInlineList(value);
            triggerList = !inlineList;
            blockDescription = false;
        } else if (triggerList && key.starts_with('-')) {
            // The list is created at the first item, and later items join it. For "- a", the dash
            // is cut off and cleanScalar removes the space, leaving "a".
            if (!result.triggers)
                result.triggers.emplace();
            result.triggers->push_back(cleanScalar(key.substr(1)));
            blockDescription = false;
        } else {
            blockDescription = false;
            // An indented line that is neither a known key nor an item leaves the trigger list
            // open, while an unindented one closes it.
            triggerList = triggerList && startsWithSpaceOrTab(raw);
        }
    }
    return result;
}

} // namespace ContextCore::FrontmatterGrammar
