/*
 * A table from string ids to values is filled side by side with a std::unordered_map and must give
 * the same answers, also after it has grown to thousands of ids. Beyond what the map offers, it
 * numbers ids in the order they were first met, and the test keeps its own list to compare that
 * numbering.
 */
#include "ContextCore/SessionTime/SessionTimeIdTable.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace ContextCore;

TEST(SessionTimeIdTable, AnswersAsAMapOfStringsDoesThroughGrowth)
{
    // Ids that share prefixes, differ only in length or hold zero bytes, with repeats, against
    // the standard map as the reference.
    std::vector<std::string> ids {"", std::string("a\0b", 3), std::string("a\0c", 3), "a"};
    // The product scatters the numbers: index 1 gives 2916 and index 2 gives 829. A remainder is
    // at most 5002, so toolu_5003 is never added.
    for (int index = 0; index < 5000; ++index)
        ids.push_back("toolu_" + std::to_string(index * 7919 % 5003));
    SessionTimeIdTable<int> table;
    std::unordered_map<std::string, int> reference;
    std::vector<std::string> firstMet;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const auto [value, added] = table.emplace(ids[index]);
        // The map has to be asked before it is written below, or every id would look as if it were
        // already there.
        const bool referenceAdded = !reference.contains(ids[index]);
        ASSERT_EQ(added, referenceAdded) << index;
        if (added) {
            EXPECT_EQ(*value, 0) << index;
            firstMet.push_back(ids[index]);
        }
        *value = static_cast<int>(index);
        reference[ids[index]] = static_cast<int>(index);
    }
    EXPECT_EQ(table.size(), reference.size());
    for (const auto& [id, value] : reference) {
        const int* found = table.find(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(*found, value) << id;
    }
    // Positions follow the order ids were first met.
    for (std::size_t position = 0; position < firstMet.size(); ++position) {
        // indexOf takes the pointer that find returned, not the id. The empty id was met first and
        // so has position 0.
        EXPECT_EQ(table.indexOf(table.find(firstMet[position])), position);
        EXPECT_EQ(table.at(position), reference[firstMet[position]]);
    }
    // Two of these are beginnings of stored ids, "toolu_" and "a" with a zero byte, so a match on
    // the prefix alone would be caught.
    for (const std::string& missing : std::vector<std::string> {"b", "toolu_", "toolu_5003", std::string("a\0", 2)})
        EXPECT_EQ(table.find(missing), nullptr) << missing;
    // A table that never held anything must answer too, even for the empty id.
    EXPECT_EQ(SessionTimeIdTable<int> {}.find(""), nullptr);
}

TEST(SessionTimeIdTable, ListedEntriesAndLaterValuesWin)
{
    // The second "t" replaces the value and adds no entry.
    const SessionTimeIdTable<int> table {{"t", 1}, {"u", 2}, {"t", 3}};
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(*table.find("t"), 3);
    EXPECT_EQ(*table.find("u"), 2);
}
