/*
 * Compares a marker search with std::string::find as the reference, by brute force over text
 * length, marker position and the byte that gets damaged. The fillers include bytes of the marker
 * itself, so that the text around it partly matches. Fixed cases at the end cover an empty marker,
 * an empty text, a cut-off marker and NUL bytes.
 */
#include "ContextCore/Support/JSONLineScan.h"

#include <gtest/gtest.h>

#include <string>

using namespace ContextCore;

TEST(JSONLineScan, MarkerAgreesWithFindAtEveryPlace)
{
    // Every place of texts up to past two 32-byte blocks of places, the marker whole and with each of
    // its bytes changed in turn, in fillers that make near misses.
    const std::string markers[] = {"\"Skill\"", "tool_use_id", "<command-name>", "SKILL.md", "ab", "$"};
    for (const auto& marker : markers) {
        const JSONLineScan::Marker search(marker);
        for (const char filler : {'"', marker.front(), marker.back(), marker[marker.size() / 2]}) {
            for (std::size_t length = 0; length <= 80; ++length) {
                for (std::size_t at = 0; at + marker.size() <= length; ++at) {
                    std::string text(length, filler);
                    text.replace(at, marker.size(), marker);
                    EXPECT_TRUE(search.in(text)) << marker << " at " << at << " of " << length;
                    for (std::size_t broken = 0; broken < marker.size(); ++broken) {
                        std::string changed = text;
                        // This breaks the copy at this place, but find still decides the answer:
                        // with "$" as both marker and filler, the neighbouring bytes still match.
                        changed[at + broken] = '\x01';
                        EXPECT_EQ(search.in(changed), changed.find(marker) != std::string::npos)
                            << marker << " at " << at << " of " << length << ", byte " << broken << " changed";
                    }
                }
            }
        }
    }
    EXPECT_TRUE(JSONLineScan::Marker("").in("anything"));
    EXPECT_FALSE(JSONLineScan::Marker("a").in(""));
    EXPECT_FALSE(JSONLineScan::Marker("\"Skill\"").in("\"Skil"));
    // The explicit length, 3 + 7 = 10, keeps the text from ending at the NUL.
    EXPECT_TRUE(JSONLineScan::Marker("\"Skill\"").in(std::string("a\0b\"Skill\"", 10))) << "NUL bytes are bytes";
}
