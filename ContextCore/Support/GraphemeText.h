#pragma once

#include <cstddef>
#include <string_view>

// Cuts UTF-8 text at user-perceived characters (ICU extended grapheme clusters), so a bounded
// excerpt never splits an accent from its letter or an emoji sequence. The work is bounded by
// the count, not by the length of the text.
namespace ContextCore::GraphemeText {

// The first `count` characters of the text (all of it when it has fewer).
std::string_view leading(std::string_view text, std::size_t count);

// The last `count` characters of the text (all of it when it has fewer).
std::string_view trailing(std::string_view text, std::size_t count);

} // namespace ContextCore::GraphemeText
