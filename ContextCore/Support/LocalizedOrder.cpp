#include "ContextCore/Support/LocalizedOrder.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace ContextCore::LocalizedOrder {

namespace {

std::mutex localeMutex;
std::string chosenLocale; // guarded by localeMutex
std::atomic<unsigned> localeGeneration {1};

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// ICU collators are cheap to use but not to open, and a UCollator must not be shared across
// threads while in use, so each thread keeps its own and reopens it after a locale change.
struct ThreadCollator {
    unsigned generation = 0;
    std::unique_ptr<UCollator, CollatorClose> collator;
};

// The C and POSIX locales (LC_ALL=C.UTF-8, as on many servers and in CI) map to ICU's
// en_US_POSIX, whose collation orders by code point and so puts every capital first. People
// sorting names there still expect the ordinary case-insensitive order, so use the root collation.
std::string effectiveLocale(const std::string& chosen)
{
    std::string locale = chosen.empty() ? std::string(uloc_getDefault()) : chosen;
    std::string upper = locale;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (upper.find("POSIX") != std::string::npos || upper == "C" || upper.starts_with("C.") || upper.starts_with("C_"))
        return "und";
    return locale;
}

UCollator* collatorForThisThread()
{
    thread_local ThreadCollator cached;
    const auto generation = localeGeneration.load(std::memory_order_acquire);
    if (cached.generation == generation)
        return cached.collator.get();

    std::string locale;
    {
        std::lock_guard lock(localeMutex);
        locale = chosenLocale;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorClose> collator(ucol_open(effectiveLocale(locale).c_str(), &status));
    if (U_FAILURE(status) || !collator) {
        collator.reset();
    } else {
        ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        // Secondary strength: accents count, letter case does not.
        ucol_setStrength(collator.get(), UCOL_SECONDARY);
        if (U_FAILURE(status))
            collator.reset();
    }
    cached.collator = std::move(collator);
    cached.generation = generation;
    return cached.collator.get();
}

} // namespace

int compare(std::string_view a, std::string_view b)
{
    if (UCollator* collator = collatorForThisThread()) {
        UErrorCode status = U_ZERO_ERROR;
        const auto result = ucol_strcollUTF8(
            collator, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status))
            return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    }
    // Without a usable collator, byte order is still a total, stable order.
    const auto result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void setLocale(std::string_view localeId)
{
    {
        std::lock_guard lock(localeMutex);
        chosenLocale = std::string(localeId);
    }
    localeGeneration.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace ContextCore::LocalizedOrder
