#include "ContextCore/Support/GraphemeText.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace ContextCore::GraphemeText {

namespace {

// Creating a break iterator loads ICU's rules, so each thread keeps one and only resets its text.
icu::BreakIterator* threadIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Positions the iterator over the text; false when ICU cannot.
bool attach(icu::BreakIterator& iterator, std::string_view text, std::unique_ptr<UText, UTextCloser>& holder)
{
    UErrorCode status = U_ZERO_ERROR;
    holder.reset(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status) || !holder)
        return false;
    iterator.setText(holder.get(), status);
    return U_SUCCESS(status);
}

// ICU's break positions are 32-bit, so only this much of a text's near end is looked at.
constexpr std::size_t largestWindow = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

} // namespace

std::string_view leading(std::string_view text, std::size_t count)
{
    if (count == 0)
        return text.substr(0, 0);
    // Every character takes at least one byte, so a text this short is short enough.
    if (text.size() <= count)
        return text;
    text = text.substr(0, largestWindow);
    icu::BreakIterator* iterator = threadIterator();
    std::unique_ptr<UText, UTextCloser> holder;
    // Without ICU a cut at a code point is the nearest safe fallback.
    if (!iterator || !attach(*iterator, text, holder))
        return text.substr(0, count);
    std::int32_t position = iterator->first();
    for (std::size_t step = 0; step < count; ++step) {
        const std::int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE)
            return text;
        position = next;
    }
    return text.substr(0, static_cast<std::size_t>(position));
}

std::string_view trailing(std::string_view text, std::size_t count)
{
    if (count == 0)
        return text.substr(text.size());
    if (text.size() <= count)
        return text;
    if (text.size() > largestWindow)
        text = text.substr(text.size() - largestWindow);
    icu::BreakIterator* iterator = threadIterator();
    std::unique_ptr<UText, UTextCloser> holder;
    if (!iterator || !attach(*iterator, text, holder))
        return text.substr(text.size() - count);
    std::int32_t position = iterator->last();
    for (std::size_t step = 0; step < count; ++step) {
        const std::int32_t previous = iterator->previous();
        if (previous == icu::BreakIterator::DONE)
            return text;
        position = previous;
    }
    return text.substr(static_cast<std::size_t>(position));
}

} // namespace ContextCore::GraphemeText
