#include "ContextCore/Allowance/AllowanceAutoCheckPolicy.h"

#include <gtest/gtest.h>

namespace ContextCore {
namespace {

using namespace std::chrono_literals;

Instant at(std::string_view text)
{
    return *parseISO8601(text);
}

TEST(AllowanceAutoCheckPolicyTests, ShouldCheckNeedsEveryFlagAndTheInterval)
{
    const Instant now = at("2025-01-31T12:00:00Z");
    struct Case {
        const char* name;
        bool enabled, visible, active;
        std::optional<Instant> last;
        bool expected;
    };
    const Case cases[] = {
        {"never checked", true, true, true, std::nullopt, true},
        {"not enabled", false, true, true, std::nullopt, false},
        {"not visible", true, false, true, std::nullopt, false},
        {"not active", true, true, false, now - 1h, false},
        {"899.9 s ago", true, true, true, now - 899'900ms, false},
        {"900 s ago", true, true, true, now - 900s, true},
        {"just now", true, true, true, now, false},
        {"5 s ahead", true, true, true, now + 5s, true},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(AllowanceAutoCheckPolicy::shouldCheck(entry.enabled, entry.last, now, entry.visible, entry.active),
            entry.expected)
            << entry.name;
}

TEST(AllowanceAutoCheckPolicyTests, StalenessFollowsTheSameInterval)
{
    const std::string_view checked = "2025-01-31T09:05:00Z";
    EXPECT_FALSE(AllowanceAutoCheckPolicy::isStale(checked, at("2025-01-31T09:19:59.9Z")));
    EXPECT_TRUE(AllowanceAutoCheckPolicy::isStale(checked, at("2025-01-31T09:20:00Z")));
    EXPECT_FALSE(AllowanceAutoCheckPolicy::isStale(checked, at("2025-01-31T09:05:00Z")));
    EXPECT_TRUE(AllowanceAutoCheckPolicy::isStale(checked, at("2025-01-31T09:04:59Z")));
    EXPECT_TRUE(AllowanceAutoCheckPolicy::isStale("", at("2025-01-31T09:05:00Z")));
    EXPECT_TRUE(AllowanceAutoCheckPolicy::isStale("yesterday", at("2025-01-31T09:05:00Z")));
}

TEST(AllowanceAutoCheckPolicyTests, CheckDateTakesFractionsAndRefusesNonDates)
{
    EXPECT_EQ(AllowanceAutoCheckPolicy::checkDate("2025-01-31T09:05:00.123Z"), at("2025-01-31T09:05:00Z") + 123ms);
    EXPECT_EQ(AllowanceAutoCheckPolicy::checkDate("2025-01-31T10:05:00+01:00"), at("2025-01-31T09:05:00Z"));
    EXPECT_FALSE(AllowanceAutoCheckPolicy::checkDate("").has_value());
    EXPECT_FALSE(AllowanceAutoCheckPolicy::checkDate("2025-01-31").has_value());
    EXPECT_FALSE(AllowanceAutoCheckPolicy::checkDate("no date").has_value());
}

} // namespace
} // namespace ContextCore
