#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Unicode text helpers over UTF-8 strings, all backed by ICU so that character properties and case
// mappings follow the Unicode tables rather than a hand-kept list.
namespace ContextCore::UnicodeText {

// True for a code point with the White_Space property (blanks, tabs, U+000A to U+000D, U+0085,
// U+2028, U+2029 and the space separators).
bool isWhiteSpace(char32_t codePoint);

// True for a space separator (general category Zs) or a tab.
bool isSpaceOrTab(char32_t codePoint);

// Removes leading and trailing White_Space code points (spaces and line breaks).
std::string trim(std::string_view text);

// Removes leading and trailing space separators and tabs only; line breaks stay.
std::string trimSpaces(std::string_view text);

// Full Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view text);

// Canonical composition (NFC).
std::string nfc(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUTF8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence that starts at `offset`, or 0 when the bytes there
// start none (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t wellFormedSequenceLength(std::string_view bytes, std::size_t offset = 0);

// The number of code points; ill-formed bytes count one each.
std::size_t codePointCount(std::string_view text);

// True when the text holds a control or format character (general categories Cc and Cf), or bytes
// that are not UTF-8, which could hide one.
bool containsControlCharacter(std::string_view text);

// True when every code point is a letter, a mark or a number (categories L, M and N), or one of
// `extra` (ASCII only); ill-formed bytes fail. An empty text passes.
bool isAlphanumericOr(std::string_view text, std::string_view extra);

} // namespace ContextCore::UnicodeText
