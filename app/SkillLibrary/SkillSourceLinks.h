#pragma once

#include <QUrl>

namespace Ferrowind {

// The public project pages of the two outside skill managers whose inventories the source audit
// reads, kept in one place for every screen that links to them.
struct SkillSourceLinks {
    // The `asm` skill manager.
    static constexpr const char* asmProjectAddress = "https://github.com/luongnv89/asm";
    // The `skills` tool, run through npx.
    static constexpr const char* vercelSkillsAddress = "https://github.com/vercel-labs/skills";

    static QUrl asmProject();
    static QUrl vercelSkills();
    // Opens the page in the default browser; anything but an https address is refused (false).
    static bool open(const QUrl& url);
};

} // namespace Ferrowind
