/*
 * Runs a table of paths and home folders through abbreviatingHome, which puts a tilde in place of
 * a leading home only if the match ends at a slash or at the end of the path; a trailing slash on
 * home makes no difference, and a home of "/" shortens nothing.
 */
#include "ContextCore/Support/PathDisplay.h"

#include <gtest/gtest.h>

using ContextCore::PathDisplay::abbreviatingHome;

TEST(PathDisplayTests, ReplacesHomeOnlyAtALeadingComponentBoundary)
{
    struct Case {
        const char* path;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/al/x", "/home/al", "~/x"},
        {"/home/al", "/home/al", "~"},
        {"/home/al/", "/home/al", "~/"},
        {"/home/alice/x", "/home/al", "/home/alice/x"},
        {"/srv/home/al/x", "/home/al", "/srv/home/al/x"},
        {"/home/al/a/home/al/b", "/home/al", "~/a/home/al/b"},
        {"/home/al/x", "/home/al/", "~/x"},
        {"/home/al/x", "", "/home/al/x"},
        {"/home/al/x", "/", "/home/al/x"},
        {"relative/home/al", "/home/al", "relative/home/al"},
        {"", "/home/al", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(abbreviatingHome(c.path, c.home), c.expected) << c.path << " with home " << c.home;
}
