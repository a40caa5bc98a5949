#include "ContextCore/Support/JSONLineScan.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ContextCore::JSONLineScan {

namespace {

// Compared byte by byte rather than through memcmp: a call inside the search loop would have the
// compiler keep the loop's vectors in memory.
bool equalBytes(const char* left, const char* right, std::size_t length)
{
    for (std::size_t index = 0; index < length; ++index)
        if (left[index] != right[index])
            return false;
    return true;
}

// What the searches need of a marker: its bytes and where its two rare bytes lie in it.
struct Anchors {
    std::string_view text;
    std::size_t first = 0;
    std::size_t second = 0;
};

// Whether a candidate place in `mask` (bit i for place `at` + i) starts the marker.
bool anyStarts(unsigned mask, const char* data, std::size_t at, std::string_view text)
{
    for (; mask != 0; mask &= mask - 1)
        if (equalBytes(data + at + static_cast<unsigned>(__builtin_ctz(mask)), text.data(), text.size()))
            return true;
    return false;
}

// The block searches look at a block of places at a time. The last block ends at the last place,
// overlapping the one before it instead of leaving a tail to go byte by byte; so there must be at
// least a block of places.
#if defined(__x86_64__)
// Thirty-two places at a time where the processor has AVX2, which nearly every one running this has;
// chosen at run time, as the build targets the plain instruction set.
__attribute__((target("avx2"))) inline unsigned wideCandidates(
    const char* data, std::size_t at, const Anchors& marker, const __m256i& first, const __m256i& second)
{
    const __m256i atFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + marker.first));
    const __m256i atSecond = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + marker.second));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(atFirst, first), _mm256_cmpeq_epi8(atSecond, second))));
}

__attribute__((target("avx2"))) bool searchWide(std::string_view bytes, const Anchors& marker)
{
    constexpr std::size_t width = 32;
    const char* const data = bytes.data();
    const std::size_t places = bytes.size() - marker.text.size() + 1;
    const __m256i first = _mm256_set1_epi8(marker.text[marker.first]);
    const __m256i second = _mm256_set1_epi8(marker.text[marker.second]);
    std::size_t at = 0;
    for (; at + width <= places; at += width)
        if (anyStarts(wideCandidates(data, at, marker, first, second), data, at, marker.text))
            return true;
    const std::size_t last = places - width;
    return at < places
        && anyStarts(wideCandidates(data, last, marker, first, second) & (~0u << (at - last)), data, last, marker.text);
}
#endif

#if defined(__SSE2__)
bool searchNarrow(std::string_view bytes, const Anchors& marker)
{
    constexpr std::size_t width = 16;
    const char* const data = bytes.data();
    const std::size_t places = bytes.size() - marker.text.size() + 1;
    const __m128i first = _mm_set1_epi8(marker.text[marker.first]);
    const __m128i second = _mm_set1_epi8(marker.text[marker.second]);
    const auto candidates = [&](std::size_t at) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + marker.first));
        const __m128i atSecond = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + marker.second));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atSecond, second))));
    };
    std::size_t at = 0;
    for (; at + width <= places; at += width)
        if (anyStarts(candidates(at), data, at, marker.text))
            return true;
    const std::size_t last = places - width;
    return at < places && anyStarts(candidates(last) & (~0u << (at - last)), data, last, marker.text);
}
#endif

bool searchBytes(std::string_view bytes, const Anchors& marker)
{
    const std::size_t places = bytes.size() - marker.text.size() + 1;
    for (std::size_t at = 0; at < places; ++at)
        if (bytes[at + marker.first] == marker.text[marker.first]
            && equalBytes(bytes.data() + at, marker.text.data(), marker.text.size()))
            return true;
    return false;
}

} // namespace

bool Marker::in(std::string_view bytes) const
{
    const std::size_t length = text_.size();
    if (length == 0)
        return true;
    if (bytes.size() < length)
        return false;
    if (length == 1)
        return std::memchr(bytes.data(), text_.front(), bytes.size()) != nullptr;
    if (rareByteFirst_) {
        // A byte seldom seen in JSON: where the processor's own byte search finds none, or the
        // first one late, most of the text is passed at its speed.
        const auto* found
            = static_cast<const char*>(std::memchr(bytes.data() + rarest_, text_[rarest_], bytes.size() - rarest_));
        if (found == nullptr)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(found - bytes.data()) - rarest_);
        if (bytes.size() < length)
            return false;
    }
    const Anchors anchors {text_, first_, second_};
    const std::size_t places = bytes.size() - length + 1;
#if defined(__x86_64__)
    static const bool hasWide = __builtin_cpu_supports("avx2");
    if (hasWide && places >= 32)
        return searchWide(bytes, anchors);
#endif
#if defined(__SSE2__)
    if (places >= 16)
        return searchNarrow(bytes, anchors);
#endif
    return searchBytes(bytes, anchors);
}

std::optional<std::string_view> stringOf(simdjson::ondemand::value value)
{
    std::string_view text;
    if (value.get_string().get(text))
        return std::nullopt;
    return text;
}

bool isTrue(simdjson::ondemand::value value)
{
    bool flag = false;
    return !value.get_bool().get(flag) && flag;
}

} // namespace ContextCore::JSONLineScan
