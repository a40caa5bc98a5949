/*
 * Reads and writes the receipt files of one history folder. Reading lists the folder, decodes each
 * candidate file and sorts what decoded into receipts, while a candidate that fails at some step
 * leaves just its name in the unreadable list. An unsafe path or a failed listing, by contrast,
 * fails the whole call. Saving encodes one receipt and hands the bytes to an atomic write, so the
 * two directions share only the folder path and the file naming.
 */
#include "ContextCore/Changes/SkillChangeReceiptStore.h"

#include "ContextCore/Changes/SkillFolderTree.h"
#include "ContextCore/Changes/SkillPathRules.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/NoFollowFile.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace ContextCore {

namespace fs = std::filesystem;

SkillChangeReceiptStore::SkillChangeReceiptStore(fs::path storage, std::string home)
    : storage_(std::move(storage))
    , home_(std::move(home))
{
}

SkillLibraryResult<SkillChangeHistory> SkillChangeReceiptStore::history() const
{
    SkillChangeHistory result;
    // This test comes before the path check, so a history that was never started is an empty
    // result and not an error.
    if (!SkillFolderTree::exists(storage_))
        return result;
    if (auto safe = SkillPathRules::safePath(storage_, home_); !safe)
        return std::unexpected(safe.error());

    const auto listing = BoundedDirectoryReader::typedReader(storage_);
    if (!listing)
        return std::unexpected(SkillLibraryError::refused(listing.error().message));

    struct Read {
        SkillChangeReceipt receipt;
        std::size_t order = 0;
    };
    std::vector<Read> receipts;
    for (const auto& entry : *listing) {
        const std::string name = entry.path.filename().string();
        // Only "<name>.json"; backup items, stage- and replaced- folders and "x.JSON" are not receipts.
        if (name.size() <= 5 || !name.ends_with(".json"))
            continue;
        // A receipt is read like any outside file: never through a link, regular files only, bounded.
        std::optional<SkillChangeReceipt> receipt;
        // Each step that fails, from opening to decoding, leaves the receipt empty, and the check
        // below then records the file's name instead of ending the loop.
        if (const auto file = NoFollowFile::open(entry.path)) {
            const auto status = file->status();
            if (status && S_ISREG(status->st_mode)) {
                const auto bytes = file->readBounded(maximumReceiptBytes);
                if (bytes && bytes->size() <= maximumReceiptBytes) {
                    if (auto decoded = SkillChangeReceipt::decode(*bytes))
                        receipt = std::move(*decoded);
                }
            }
        }
        if (receipt)
            receipts.push_back(Read {std::move(*receipt), receipts.size()});
        else
            result.unreadable.push_back(name);
    }
    std::stable_sort(
        receipts.begin(), receipts.end(), [](const Read& a, const Read& b) { return a.receipt.date > b.receipt.date; });
    result.receipts.reserve(receipts.size());
    for (auto& read : receipts)
        result.receipts.push_back(std::move(read.receipt));
    return result;
}

SkillLibraryResult<void> SkillChangeReceiptStore::save(const SkillChangeReceipt& receipt) const
{
    // Encoding comes before the write, so a receipt that cannot be encoded leaves the file already
    // on disk as it was.
    const auto bytes = receipt.encoded();
    if (!bytes)
        return std::unexpected(SkillLibraryError::encodingFailed(bytes.error()));
    // The name depends on the id alone, so saving a receipt again under its id writes to the same
    // file.
    if (auto written = writeFileAtomically(storage_ / receipt.fileName(), *bytes, 0600); !written)
        return std::unexpected(SkillLibraryError::writeFailed(written.error()));
    return {};
}

} // namespace ContextCore
