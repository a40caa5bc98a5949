#pragma once

#include "ContextCore/Changes/SkillChangeReceipt.h"
#include "ContextCore/Changes/SkillLibraryError.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ContextCore {

// The receipts of a history folder, newest first, and the receipt files that could not be read,
// kept apart so that one damaged file hides nothing else.
struct SkillChangeHistory {
    std::vector<SkillChangeReceipt> receipts;
    std::vector<std::string> unreadable; // file names, in listing order

    friend bool operator==(const SkillChangeHistory&, const SkillChangeHistory&) = default;
};

// The change receipts in the skill history folder, one "<UPPER-CASE UUID>.json" file each. It keeps
// nothing in memory and takes no lock: the skill library manager serialises the calls.
class SkillChangeReceiptStore {
public:
    static constexpr std::size_t maximumReceiptBytes = 1024 * 1024;

    // Touches nothing on disk. `home` is passed on to the path checks (SkillPathRules).
    SkillChangeReceiptStore(std::filesystem::path storage, std::string home);

    const std::filesystem::path& storage() const { return storage_; }

    // Every readable receipt in the history folder, newest first (equal dates in listing order), and
    // the names of the receipt files that could not be read. No folder gives an empty history and
    // creates nothing.
    SkillLibraryResult<SkillChangeHistory> history() const;

    // Writes the receipt to <storage>/<UPPER-CASE UUID>.json atomically, mode 0600. The folder must
    // exist.
    SkillLibraryResult<void> save(const SkillChangeReceipt& receipt) const;

private:
    std::filesystem::path storage_;
    std::string home_;
};

} // namespace ContextCore
