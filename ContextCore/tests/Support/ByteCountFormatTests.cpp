#include "ContextCore/Support/ByteCountFormat.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

using ContextCore::ByteCountFormat::file;

TEST(ByteCountFormatTests, FormatsWithDecimalUnitsAndHalfUpRounding)
{
    struct Case {
        std::int64_t bytes;
        const char* expected;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {12'000, "12 KB"},
        {262'144, "262 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'500'000, "1.5 MB"},
        {1'549'999, "1.5 MB"},
        {1'550'000, "1.6 MB"},
        {3'000'000, "3 MB"},
        {3'040'000, "3 MB"},
        {999'950'000, "1 GB"},
        {1'230'000'000, "1.23 GB"},
        {1'200'000'000, "1.2 GB"},
        {1'005'000'000, "1.01 GB"},
        {2'000'000'000'000, "2 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {-1, "-1 byte"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file(c.bytes), c.expected) << c.bytes;
}
