/*
 * Trims, lower-cases, normalizes, counts and checks UTF-8 text. The scanning functions walk the
 * bytes one code point at a time through nextCodePoint, which moves the offset on and signals
 * ill-formed bytes with a negative value; trimming also walks backwards through previousCodePoint.
 * Lower-casing beyond ASCII and normalization instead convert the whole text to ICU's UTF-16
 * string and back. No state is kept between calls.
 */
#include "ContextCore/Support/UnicodeText.h"

#include "ContextCore/Support/ASCIIText.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ContextCore::UnicodeText {

namespace {

// Decodes the code point starting at `offset` and advances it; ill-formed bytes give a negative value.
UChar32 nextCodePoint(std::string_view text, std::size_t& offset)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto index = static_cast<std::int32_t>(offset);
    UChar32 codePoint = 0;
    // U8_NEXT moves the index by at least one byte even over ill-formed input, so the loops built
    // on this function come to an end.
    U8_NEXT(bytes, index, length, codePoint);
    offset = static_cast<std::size_t>(index);
    return codePoint;
}

// Decodes the code point that ends at `offset` and moves it back to where that code point starts.
UChar32 previousCodePoint(std::string_view text, std::size_t& offset)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto index = static_cast<std::int32_t>(offset);
    UChar32 codePoint = 0;
    U8_PREV(bytes, 0, index, codePoint);
    offset = static_cast<std::size_t>(index);
    return codePoint;
}

// Narrows the text from both ends and copies what is left. An ill-formed sequence stops the
// trimming and is kept. The second loop stops at begin, so a text made up wholly of trimmed
// characters gives an empty string.
template <typename Predicate> std::string trimWhere(std::string_view text, Predicate shouldTrim)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        const UChar32 codePoint = nextCodePoint(text, next);
        if (codePoint < 0 || !shouldTrim(static_cast<char32_t>(codePoint)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        const UChar32 codePoint = previousCodePoint(text, previous);
        if (codePoint < 0 || !shouldTrim(static_cast<char32_t>(codePoint)))
            break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ICU puts U+FFFD in place of ill-formed bytes, so text that passes through here and back to UTF-8
// does not keep them.
icu::UnicodeString fromUTF8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

} // namespace

bool isWhiteSpace(char32_t codePoint)
{
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

bool isSpaceOrTab(char32_t codePoint)
{
    return codePoint == U'\t' || u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

std::string trim(std::string_view text)
{
    return trimWhere(text, isWhiteSpace);
}

std::string trimSpaces(std::string_view text)
{
    return trimWhere(text, isSpaceOrTab);
}

std::string lowercased(std::string_view text)
{
    // Plain ASCII is by far the common case and maps the same under every locale.
    bool ascii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return ASCIIText::lowercased(text);
    icu::UnicodeString unicode = fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUTF8(unicode);
}

// When ICU cannot supply the normalizer or normalizing fails, the text comes back unchanged, so a
// caller cannot tell such a failure from text that was already composed.
std::string nfc(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    const icu::UnicodeString normalized = normalizer->normalize(fromUTF8(text), status);
    if (U_FAILURE(status))
        return std::string(text);
    return toUTF8(normalized);
}

bool isValidUTF8(std::string_view bytes)
{
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (nextCodePoint(bytes, offset) < 0)
            return false;
    }
    return true;
}

std::size_t wellFormedSequenceLength(std::string_view bytes, std::size_t offset)
{
    // Past the end this reads as 0, which is no continuation byte, so a sequence cut short fails
    // the range checks below without a separate length test.
    const auto byte = [&](std::size_t index) -> unsigned char {
        return offset + index < bytes.size() ? static_cast<unsigned char>(bytes[offset + index]) : 0;
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The second byte's usual range is 80 to BF. Some lead bytes narrow it, and that alone rules
    // out overlong forms, surrogates and values that are too large.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte starts at A0, since E0 A0 80 is U+0800, the first to need three
        // bytes. After ED it ends at 9F, since ED A0 80 would be the surrogate U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000, the first to need four bytes, and F4 8F BF BF is U+10FFFF, the
        // last code point there is.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t index = 2; index < length; ++index) {
        if ((byte(index) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

std::size_t codePointCount(std::string_view text)
{
    std::size_t count = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        nextCodePoint(text, offset);
        ++count;
    }
    return count;
}

bool containsControlCharacter(std::string_view text)
{
    for (std::size_t offset = 0; offset < text.size();) {
        const UChar32 codePoint = nextCodePoint(text, offset);
        if (codePoint < 0)
            return true;
        const auto category = u_charType(codePoint);
        // Tabs and line breaks are control characters too, so a text of several lines gives true.
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR)
            return true;
    }
    return false;
}

bool isAlphanumericOr(std::string_view text, std::string_view extra)
{
    for (std::size_t offset = 0; offset < text.size();) {
        const UChar32 codePoint = nextCodePoint(text, offset);
        if (codePoint < 0)
            return false;
        // Only ASCII code points are looked up in extra, because the search compares single bytes:
        // a larger value cut down to a char could match by accident.
        if (codePoint < 0x80 && extra.find(static_cast<char>(codePoint)) != std::string_view::npos)
            continue;
        if ((U_GET_GC_MASK(codePoint) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0)
            return false;
    }
    return true;
}

} // namespace ContextCore::UnicodeText
