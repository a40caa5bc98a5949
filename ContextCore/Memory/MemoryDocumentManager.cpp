/*
 * Edits and archives memory documents in two steps, and keeps what is needed to undo them.
 * Preparing stores a plan under a random id; applying takes that plan, checks that the document
 * still holds the text the plan saw, and then rewrites it or moves it into the history folder. A
 * receipt is saved as incomplete before the document is touched and as completed afterwards, so a
 * later restore can tell how far a stopped change came. The mutex orders calls on one manager, the
 * folder lock keeps other windows out, and unconfirmed_ carries a sync failure to the end of the
 * call.
 */
#include "ContextCore/Memory/MemoryDocumentManager.h"

#include "ContextCore/Memory/MemoryInventory.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

#include <sys/stat.h>

namespace ContextCore {

namespace {

namespace fs = std::filesystem;
using Kind = MemoryDocumentError::Kind;

// The returned std::unexpected converts to any std::expected with this error type, so one helper
// serves methods with different results.
std::unexpected<MemoryDocumentError> refuse(Kind kind)
{
    return std::unexpected(MemoryDocumentError {.kind = kind});
}

// The whole write error is kept, because its inPlace flag is read again by saveAfterChange and its
// sentence by errorDescription.
std::unexpected<MemoryDocumentError> writeFailure(FileWriteError error)
{
    return std::unexpected(MemoryDocumentError {.kind = Kind::writeFailed, .writeError = std::move(error)});
}

std::unexpected<MemoryDocumentError> statusFailure(int systemError, std::string path)
{
    return std::unexpected(
        MemoryDocumentError {.kind = Kind::attributesUnavailable, .systemError = systemError, .path = std::move(path)});
}

// Compared with whole path components: "plugins/AGENTS.md" is refused, while
// "my-plugins/AGENTS.md" is not caught by this list.
constexpr std::array<std::string_view, 5> managedComponents = {"plugins", ".git", ".ssh", ".aws", ".kube"};
// Matched by the complete file name, case included. ".cursorrules" has to be listed by name, since
// its extension is empty.
constexpr std::array<std::string_view, 6> namedDocuments
    = {"AGENTS.md", "AGENTS.override.md", "CLAUDE.md", "CLAUDE.local.md", "GROK.md", ".cursorrules"};

// The extension as the file system names it: "md" for "notes.md", none for ".md" itself.
std::string extension(std::string_view path)
{
    std::string text = fs::path(path).extension().string();
    if (!text.empty())
        text.erase(0, 1);
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a shorter text, so such a text simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

Instant now()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// "<UPPER-CASE UUID>.json": the receipt files, whose writer's temporaries a tidy-up may take away.
bool isReceiptName(std::string_view name)
{
    if (!name.ends_with(".json"))
        return false;
    // Five is the length of ".json". Parsing the rest and printing it again must give the same
    // characters, so a spelling that parses but is not the one save writes is turned down.
    const auto id = UUID::parse(name.substr(0, name.size() - 5));
    return id && id->uuidString() == name.substr(0, name.size() - 5);
}

} // namespace

MemoryDocumentManager::MemoryDocumentManager(const fs::path& storage, const fs::path& home)
    : MemoryDocumentManager(storage, home, TestHooks {})
{
}

MemoryDocumentManager::MemoryDocumentManager(const fs::path& storage, const fs::path& home, TestHooks hooks)
    : storage_(standardizedPath(storage.string()))
    , home_(MemoryPaths::homeForms(home))
    , hooks_(std::move(hooks))
{
}

// Receipts hold these hashes instead of the texts. Restoring compares them with the document and
// the backup to recognise the old and the new text.
std::string MemoryDocumentManager::hash(std::string_view text)
{
    return sha256Hex(text);
}

// Checks the location first, then the document's format, and last the file itself, returning the
// first refusal. MustExist::no leaves out the file check, for restoring an archive to a place that
// must be empty.
std::expected<void, MemoryDocumentError> MemoryDocumentManager::writable(
    std::string_view path, MustExist mustExist) const
{
    // Apply and both restores build their target path with the same two calls, so the path checked
    // here is the path they change.
    const std::string standard = standardizedPath(MemoryPaths::mapped(path));
    // An empty relative path is the home folder itself, which is no document.
    const auto relative = MemoryPaths::relativeToHome(standard, home_);
    if (!standard.starts_with('/') || !relative || relative->empty())
        return refuse(Kind::locationUnavailable);
    if (MemoryPaths::isLinked(standard, home_))
        return refuse(Kind::locationUnavailable);
    const auto parts = pathComponents(standard);
    // The components of the whole path are tested, not just those below the home folder.
    for (const auto part : parts) {
        if (std::ranges::find(managedComponents, part) != managedComponents.end())
            return refuse(Kind::locationUnavailable);
    }
    // This comes before the name test, so ".codex/memories/AGENTS.md" is refused although its name
    // is listed, while ".codex/AGENTS.md" can pass.
    if (startsWith(*relative, ".codex/memories/"))
        return refuse(Kind::locationUnavailable);

    const std::string name = lastPathComponent(standard);
    const std::string ext = extension(standard);
    const bool named = std::ranges::find(namedDocuments, name) != namedDocuments.end();
    const bool rule = (standard.find("/.claude/rules/") != std::string::npos
                          || standard.find("/.cursor/rules/") != std::string::npos)
        && (ext == "md" || ext == "mdc");
    // For example, ".claude/projects/app/memory/notes.md" qualifies, but "notes.txt" in that
    // folder does not, nor does ".claude/projects/app/memory/team/notes.md".
    const bool claudeMemory = startsWith(*relative, ".claude/projects/")
        && standard.find("/memory/") != std::string::npos && ext == "md"
        && std::ranges::find(parts, std::string_view("team")) == parts.end();
    if (!named && !rule && !claudeMemory)
        return refuse(Kind::noEditingAdapter);

    if (mustExist == MustExist::yes) {
        // lstat describes a link itself and not its target, so a link fails the regular file test.
        // A second hard link is refused because replacing the file by a rename would leave the
        // other name with the old text.
        struct stat status { };
        if (::lstat(standard.c_str(), &status) != 0)
            return statusFailure(errno, standard);
        if (!S_ISREG(status.st_mode) || status.st_nlink != 1)
            return refuse(Kind::notIndependent);
    }
    return {};
}

// Makes the history folder when it is missing, so it must run before the folder lock is taken. A
// link is looked for before anything is made and reported again by makePrivateFolder; both come
// out as linkedHistory.
std::expected<void, MemoryDocumentError> MemoryDocumentManager::safeStorage() const
{
    if (MemoryPaths::isLinked(storage_.string(), home_))
        return refuse(Kind::linkedHistory);
    if (auto made = makePrivateFolder(storage_); !made) {
        if (made.error().kind == FileWriteError::Kind::targetIsSymbolicLink)
            return refuse(Kind::linkedHistory);
        return writeFailure(made.error());
    }
    return {};
}

void MemoryDocumentManager::setHistoryLockWait(std::chrono::milliseconds wait)
{
    // lockWait_ is read by lockHistory, whose callers hold this mutex.
    const std::lock_guard lock(mutex_);
    lockWait_ = wait;
}

// Needs an existing storage folder, so callers run safeStorage first. They keep the returned lock
// in a local until they return, which covers every step of the change. A busy lock has its own
// kind because apply treats it differently from other failures.
std::expected<FolderLock, MemoryDocumentError> MemoryDocumentManager::lockHistory() const
{
    auto held = FolderLock::take(storage_, lockWait_);
    if (!held) {
        if (FolderLock::isBusy(held.error()))
            return refuse(Kind::historyBusy);
        return writeFailure(held.error());
    }
    return std::move(*held);
}

// For use once the document has already changed, when a plain write failure would mislead. If the
// receipt was not written, the caller's unrecorded kind is returned. If it is in place and only
// its confirmation failed, the call succeeds and the failure is noted for the caller to report at
// the end.
std::expected<void, MemoryDocumentError> MemoryDocumentManager::saveAfterChange(
    const MemoryEditReceipt& receipt, Kind unrecorded) const
{
    if (auto saved = save(receipt); !saved) {
        if (saved.error().kind != Kind::writeFailed || !saved.error().writeError.inPlace)
            return std::unexpected(MemoryDocumentError {.kind = unrecorded, .writeError = saved.error().writeError});
        // An earlier failure, such as that of the document's own write, is kept over this one.
        unconfirmed_ = unconfirmed_.value_or(saved.error().writeError);
    }
    return {};
}

// The file name comes from the receipt's id, so saving again with completed or restored set
// replaces the earlier state. Mode 0600 limits the file to its owner.
std::expected<void, MemoryDocumentError> MemoryDocumentManager::save(const MemoryEditReceipt& receipt) const
{
    const auto text = encodeReceipt(receipt);
    if (!text)
        return refuse(Kind::receiptNotEncodable);
    if (auto written = writeFileAtomically(storage_ / (receipt.id.uuidString() + ".json"), *text, 0600); !written)
        return writeFailure(written.error());
    return {};
}

// Shares the receipt's id, which is how a restore finds it. The ".md" ending keeps it out of
// historyLocked, which reads only ".json" files.
fs::path MemoryDocumentManager::backupPath(const UUID& id) const
{
    return storage_ / (id.uuidString() + ".md");
}

// An overlong document is no error here but comes back marked truncated, so callers must test that
// flag before they trust a comparison or a hash of the text.
std::expected<SkillDocument, MemoryDocumentError> MemoryDocumentManager::readDocument(std::string_view path) const
{
    auto document = MemoryInventoryDetail::readDocument(path, home_, hooks_.readObserver);
    if (!document)
        return std::unexpected(MemoryDocumentError {.kind = Kind::documentUnreadable, .readError = document.error()});
    return std::move(*document);
}

// Backups are read like receipts: never through a link, regular files only, and no more than the
// largest text a change can have saved, so a swapped-in huge file or FIFO cannot stall or flood us.
std::expected<std::string, MemoryDocumentError> MemoryDocumentManager::readBackup(const fs::path& backup) const
{
    const auto unreadable = [&] {
        return std::unexpected(MemoryDocumentError {.kind = Kind::backupUnreadable, .path = backup.string()});
    };
    const auto file = NoFollowFile::open(backup);
    if (!file)
        return unreadable();
    // The status is taken from the opened file, so it describes the same file that is read next,
    // even if the name is given to another one meanwhile.
    const auto status = file->status();
    if (!status || !S_ISREG(status->st_mode))
        return unreadable();
    auto bytes = file->readBounded(static_cast<std::size_t>(MemoryInventory::maximumDocumentBytes));
    if (!bytes)
        return unreadable();
    // Saved texts come from documents that were not truncated, so a longer backup cannot match its
    // receipt and need not be hashed.
    if (bytes->size() > static_cast<std::size_t>(MemoryInventory::maximumDocumentBytes))
        return refuse(Kind::backupIntegrityFailed);
    return std::move(*bytes);
}

// Writes nothing to disk. The plan returned is a copy for display; apply works from the one stored
// in plans_, so altering the copy has no effect on what is written.
std::expected<MemoryEditPlan, MemoryDocumentError> MemoryDocumentManager::prepare(
    const MemoryEntry& entry, const std::string& text)
{
    const std::lock_guard lock(mutex_);
    if (!entry.editable)
        return refuse(Kind::notEditable);
    if (auto allowed = writable(entry.path, MustExist::yes); !allowed)
        return std::unexpected(allowed.error());
    auto document = readDocument(entry.path);
    if (!document)
        return std::unexpected(document.error());
    // The limit counts bytes, not characters, and a text of exactly that size is accepted.
    // Truncation is tested before the comparison below, which would otherwise see only part of the
    // document.
    if (document->truncated || text.size() > static_cast<std::size_t>(MemoryInventory::maximumDocumentBytes)
        || text.find('\0') != std::string::npos || !UnicodeText::isValidUTF8(text))
        return refuse(Kind::incompleteDocument);
    // Also ensures that the two hashes in an edit's receipt differ, which restoreEdit needs to
    // tell the old text from the new.
    if (text == document->text)
        return refuse(Kind::noChanges);
    MemoryEditPlan plan {
        .id = UUID::random(),
        .entry = entry,
        .before = std::move(document->text),
        .after = text,
        .archive = false,
    };
    plans_.insert_or_assign(plan.id, plan);
    return plan;
}

// The planned new text stays empty. Its hash still goes into the receipt, but restoreArchive
// compares only the hash of the old text.
std::expected<MemoryEditPlan, MemoryDocumentError> MemoryDocumentManager::prepareArchive(const MemoryEntry& entry)
{
    const std::lock_guard lock(mutex_);
    if (!entry.editable)
        return refuse(Kind::archiveUnavailable);
    if (auto allowed = writable(entry.path, MustExist::yes); !allowed)
        return std::unexpected(allowed.error());
    auto document = readDocument(entry.path);
    if (!document)
        return std::unexpected(document.error());
    if (document->truncated)
        return refuse(Kind::oversizedArchive);
    MemoryEditPlan plan {
        .id = UUID::random(),
        .entry = entry,
        .before = std::move(document->text),
        .after = {},
        .archive = true,
    };
    plans_.insert_or_assign(plan.id, plan);
    return plan;
}

// An id works once: the plan is removed before the checks, so a second call gets previewExpired
// whether the first succeeded or failed. A busy history is the exception and puts the plan back.
std::expected<MemoryEditReceipt, MemoryDocumentError> MemoryDocumentManager::apply(const UUID& id)
{
    const std::lock_guard lock(mutex_);
    const auto found = plans_.find(id);
    if (found == plans_.end())
        return refuse(Kind::previewExpired);
    // Moved out first, because erase destroys the stored plan.
    const MemoryEditPlan plan = std::move(found->second);
    plans_.erase(found);

    // Checked again, since the file may have become a link or gained a hard link after the
    // preview.
    if (auto allowed = writable(plan.entry.path, MustExist::yes); !allowed)
        return std::unexpected(allowed.error());
    const std::string document = standardizedPath(MemoryPaths::mapped(plan.entry.path));
    // A document that grew past the bound reads as its first 256 KiB: that is not the text the
    // preview saw, and writing the plan would drop what was appended.
    const auto current = readDocument(document);
    if (!current)
        return std::unexpected(current.error());
    if (current->truncated || current->text != plan.before)
        return refuse(Kind::changedSincePreview);

    // Comes after the document checks, so a change refused by them does not create the history
    // folder, and before the lock, which is taken on that folder.
    if (auto safe = safeStorage(); !safe)
        return std::unexpected(safe.error());
    const auto held = lockHistory();
    if (!held) {
        // Nothing was begun: the preview stays, so it can be applied once the other window is done.
        if (held.error().kind == Kind::historyBusy)
            plans_.insert_or_assign(plan.id, plan);
        return std::unexpected(held.error());
    }
    // Read again now that no other window can change it: one that did while this call waited
    // for the lock must not have its work overwritten.
    const auto locked = readDocument(document);
    if (!locked)
        return std::unexpected(locked.error());
    if (locked->truncated || locked->text != plan.before)
        return refuse(Kind::changedSincePreview);
    // With the lock held no other window is part-way through saving a receipt, so temporaries of
    // receipts found here are leftovers.
    removeAtomicWriteTemporaries(storage_, isReceiptName);
    // Cleared so that a sync failure noted by an earlier call is not reported for this one.
    unconfirmed_.reset();
    MemoryEditReceipt receipt {
        .id = plan.id,
        .path = plan.entry.path,
        .date = now(),
        .beforeHash = hash(plan.before),
        .afterHash = hash(plan.after),
        .completed = false,
        .restored = false,
        .archived = plan.archive,
    };
    // Checked before anything is written, so a path no receipt can hold changes nothing.
    if (!encodeReceipt(receipt))
        return refuse(Kind::receiptNotEncodable);

    const fs::path backup = backupPath(plan.id);
    if (plan.archive)
        return applyArchive(plan, std::move(receipt), backup, document);
    return applyEdit(plan, std::move(receipt), backup, document);
}

// Works in a fixed order: backup, incomplete receipt, document, read-back, completed receipt. If
// it stops after the receipt, restoreEdit goes by the document's hash: the old text means the
// change was not made, the new text can still be undone from the backup.
std::expected<MemoryEditReceipt, MemoryDocumentError> MemoryDocumentManager::applyEdit(
    const MemoryEditPlan& plan, MemoryEditReceipt receipt, const fs::path& backup, const std::string& document) const
{
    if (auto written = writeNewFile(backup, plan.before, 0600); !written)
        return writeFailure(written.error());
    // From here on the backup and the incomplete receipt stay, whatever fails.
    if (auto saved = save(receipt); !saved)
        return std::unexpected(saved.error());
    // A hook can end the call here with an error, leaving the files as they would be if the change
    // stopped at this point.
    if (hooks_.failAt) {
        if (auto injected = hooks_.failAt(ApplyStage::receiptWritten))
            return std::unexpected(std::move(*injected));
    }

    // Read for the permission bits: a mode of 0100644 masked with 07777 gives 0644, without the
    // file type.
    struct stat status { };
    if (::lstat(document.c_str(), &status) != 0)
        return statusFailure(errno, document);
    // What an earlier save of this document, stopped before its rename, left beside it; the lock
    // keeps every other save of it away meanwhile.
    const std::string name = lastPathComponent(document);
    // Only temporaries made for this very file name are removed, as the folder belongs to the
    // user's documents and not to the history.
    removeAtomicWriteTemporaries(parentPath(document), [&](std::string_view target) { return target == name; });
    // The replacement keeps the document's permissions; it is created with them, never wider.
    if (auto written = writeFileAtomically(document, plan.after, status.st_mode & 07777); !written) {
        // When the new text is in place in spite of the error, the work goes on so that the
        // receipt gets completed. Otherwise the incomplete receipt stays behind.
        if (!written.error().inPlace)
            return writeFailure(written.error());
        unconfirmed_ = written.error();
    }
    if (hooks_.failAt) {
        if (auto injected = hooks_.failAt(ApplyStage::documentWritten))
            return std::unexpected(std::move(*injected));
    }

    // A document that cannot be read back counts as not verified: the sentence tells where the old
    // text is, which a reader failure would not.
    const auto verified = readDocument(document);
    if (!verified || verified->truncated || verified->text != plan.after)
        return refuse(Kind::saveVerificationFailed);

    // Set only after the read-back matched, so a completed receipt stands for a verified edit.
    receipt.completed = true;
    if (auto saved = saveAfterChange(receipt, Kind::madeUnrecorded); !saved)
        return std::unexpected(saved.error());
    // Either the document's write or the receipt's save may have set this. Both are finished, so
    // only the confirmation is in doubt.
    if (unconfirmed_)
        return refuse(Kind::madeUnconfirmed);
    return receipt;
}

// Makes no copy: the document itself becomes the backup by being moved. The receipt must therefore
// be saved first, or a stop after the move would leave a file in the history that no receipt
// names.
std::expected<MemoryEditReceipt, MemoryDocumentError> MemoryDocumentManager::applyArchive(
    const MemoryEditPlan&, MemoryEditReceipt receipt, const fs::path& backup, const std::string& document) const
{
    if (auto saved = save(receipt); !saved)
        return std::unexpected(saved.error());
    if (hooks_.failAt) {
        if (auto injected = hooks_.failAt(ApplyStage::receiptWritten))
            return std::unexpected(std::move(*injected));
    }
    if (auto moved = moveWithoutReplacing(document, backup); !moved) {
        if (!moved.error().inPlace)
            return writeFailure(moved.error());
        unconfirmed_ = moved.error();
    }
    // A stop here leaves an incomplete receipt, yet the archive can be restored, because
    // restoreArchive looks at completed only when something is at the original location.
    if (hooks_.failAt) {
        if (auto injected = hooks_.failAt(ApplyStage::documentMoved))
            return std::unexpected(std::move(*injected));
    }
    receipt.completed = true;
    if (auto saved = saveAfterChange(receipt, Kind::madeUnrecorded); !saved)
        return std::unexpected(saved.error());
    if (unconfirmed_)
        return refuse(Kind::madeUnconfirmed);
    return receipt;
}

// Takes the mutex and leaves the reading to historyLocked, which restore calls with the mutex
// already held. Failing to get the folder lock only skips the tidy-up; the receipts are returned
// all the same.
std::expected<std::vector<MemoryEditReceipt>, MemoryDocumentError> MemoryDocumentManager::history()
{
    const std::lock_guard lock(mutex_);
    auto receipts = historyLocked();
    // Tidying needs the history to itself; while another window changes it, nothing is touched.
    if (receipts && !receipts->empty()) {
        if (const auto held = FolderLock::take(storage_))
            removeAtomicWriteTemporaries(storage_, isReceiptName);
    }
    return receipts;
}

// Expects the mutex to be held. One linked or damaged receipt ends the whole listing with an error
// instead of being left out, so a restore stops on it too.
std::expected<std::vector<MemoryEditReceipt>, MemoryDocumentError> MemoryDocumentManager::historyLocked() const
{
    struct stat status { };
    if (::lstat(storage_.c_str(), &status) != 0) {
        // No folder means no history yet, and looking at it does not create one.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::vector<MemoryEditReceipt> {};
        return statusFailure(errno, storage_.string());
    }
    if (auto safe = safeStorage(); !safe)
        return std::unexpected(safe.error());

    const auto listing = BoundedDirectoryReader::typedChildren(storage_, listingTimeoutSeconds);
    if (!listing)
        return std::unexpected(MemoryDocumentError {.kind = Kind::listingFailed, .detail = listing.error().message});

    std::vector<MemoryEditReceipt> receipts;
    for (const auto& entry : *listing) {
        if (entry.path.extension() != ".json")
            continue;
        const std::string path = entry.path.string();
        struct stat entryStatus { };
        if (::lstat(path.c_str(), &entryStatus) != 0)
            return statusFailure(errno, path);
        // Tested before opening, so that a link is reported as linkedReceipt and not as a damaged
        // receipt.
        if (S_ISLNK(entryStatus.st_mode))
            return refuse(Kind::linkedReceipt);
        const auto damaged = [&](std::string detail = {}) {
            return std::unexpected(
                MemoryDocumentError {.kind = Kind::receiptDamaged, .path = path, .detail = std::move(detail)});
        };
        const auto file = NoFollowFile::open(entry.path);
        if (!file)
            return damaged();
        const auto opened = file->status();
        if (!opened || !S_ISREG(opened->st_mode))
            return damaged();
        const auto text = file->readBounded(maximumReceiptBytes);
        // A longer file is refused outright, never decoded from its first part.
        if (!text || text->size() > maximumReceiptBytes)
            return damaged();
        auto receipt = decodeReceipt(*text);
        if (!receipt)
            return damaged(errorDescription(receipt.error()));
        receipts.push_back(std::move(*receipt));
    }
    // Newest first; receipts with equal dates keep the order of the listing.
    std::ranges::stable_sort(receipts, std::ranges::greater {}, &MemoryEditReceipt::date);
    return receipts;
}

// Reads the receipts only after taking the lock, so the state it decides on cannot be changed by
// another window meanwhile. The chosen receipt is passed by value, and the restore marks and saves
// its own copy.
std::expected<void, MemoryDocumentError> MemoryDocumentManager::restore(const UUID& id)
{
    const std::lock_guard lock(mutex_);
    if (auto safe = safeStorage(); !safe)
        return std::unexpected(safe.error());
    const auto held = lockHistory();
    if (!held)
        return std::unexpected(held.error());
    unconfirmed_.reset();
    const auto receipts = historyLocked();
    if (!receipts)
        return std::unexpected(receipts.error());
    const auto found = std::ranges::find(*receipts, id, &MemoryEditReceipt::id);
    if (found == receipts->end() || found->restored)
        return refuse(Kind::receiptUnavailable);
    if (found->isArchive())
        return restoreArchive(*found);
    return restoreEdit(*found);
}

// Compares the document's hash with both hashes in the receipt. The new text is replaced by the
// backup, the old text needs no writing, and any other text is newer work that is left alone.
std::expected<void, MemoryDocumentError> MemoryDocumentManager::restoreEdit(MemoryEditReceipt receipt) const
{
    if (auto allowed = writable(receipt.path, MustExist::yes); !allowed)
        return std::unexpected(allowed.error());
    const std::string document = standardizedPath(MemoryPaths::mapped(receipt.path));
    const auto current = readDocument(document);
    if (!current)
        return std::unexpected(current.error());
    // If a receipt held the same hash twice, a match would not show which of the two states the
    // document is in, so it does not count as the old text.
    const bool asBefore
        = !current->truncated && hash(current->text) == receipt.beforeHash && receipt.beforeHash != receipt.afterHash;
    // An edit stopped before the document was written left it as it was; a restore stopped after
    // writing the old text left the receipt unmarked.
    if (!receipt.completed && asBefore)
        return refuse(Kind::changeNotMade);
    // Only a completed receipt gets this far. The document already holds the old text, so just the
    // receipt is marked.
    if (asBefore) {
        receipt.restored = true;
        if (auto saved = saveAfterChange(receipt, Kind::undoneUnrecorded); !saved)
            return saved;
        return refuse(Kind::alreadyUndone);
    }
    if (current->truncated || hash(current->text) != receipt.afterHash)
        return refuse(Kind::changedAfterEdit);

    const fs::path backup = backupPath(receipt.id);
    struct stat status { };
    // A missing backup passes this test and is reported by readBackup as unreadable.
    if (::lstat(backup.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        return refuse(Kind::linkedBackup);
    const auto text = readBackup(backup);
    if (!text)
        return std::unexpected(text.error());
    // Checked before anything is written, so an altered backup never reaches the document.
    if (hash(*text) != receipt.beforeHash)
        return refuse(Kind::backupIntegrityFailed);

    if (::lstat(document.c_str(), &status) != 0)
        return statusFailure(errno, document);
    // What is replaced is kept in the history first, so a restore can itself be undone by hand.
    const fs::path parking = storage_ / ("replaced-" + UUID::random().uuidString() + ".md");
    // If this copy cannot be written, the restore ends with the document untouched. The random
    // name keeps copies from separate restores apart.
    if (auto kept = writeNewFile(parking, current->text, 0600); !kept)
        return writeFailure(kept.error());
    // Uses the permissions the document has now, not those from the time of the edit.
    if (auto written = writeFileAtomically(document, *text, status.st_mode & 07777); !written) {
        if (!written.error().inPlace)
            return writeFailure(written.error());
        unconfirmed_ = written.error();
    }

    receipt.restored = true;
    if (auto saved = saveAfterChange(receipt, Kind::undoneUnrecorded); !saved)
        return saved;
    if (unconfirmed_)
        return refuse(Kind::undoneUnconfirmed);
    return {};
}

// Moves the backup back to where the document was. If that place is taken, the presence of the
// backup and the text found there decide between a change never made, a restore that only lacks
// its mark, and a location occupied by something else.
std::expected<void, MemoryDocumentError> MemoryDocumentManager::restoreArchive(MemoryEditReceipt receipt) const
{
    const std::string document = standardizedPath(MemoryPaths::mapped(receipt.path));
    // Anything at the location, a dangling link included, occupies it; said before the link check
    // would call a link there a linked location.
    const fs::path backup = backupPath(receipt.id);
    struct stat status { };
    if (::lstat(document.c_str(), &status) == 0) {
        // Only ENOENT counts as gone. After any other failure the backup may still exist, and the
        // answer is originalOccupied.
        const bool backupGone = ::lstat(backup.c_str(), &status) != 0 && errno == ENOENT;
        // An archive stopped before the move left the document where it was.
        if (!receipt.completed && backupGone)
            return refuse(Kind::changeNotMade);
        // A restore stopped after moving the document back left the receipt unmarked.
        if (backupGone && writable(receipt.path, MustExist::yes)) {
            const auto current = readDocument(document);
            // The backup is gone and the text matches the archived one, so the move back has
            // already happened.
            if (current && !current->truncated && hash(current->text) == receipt.beforeHash) {
                receipt.restored = true;
                if (auto saved = saveAfterChange(receipt, Kind::undoneUnrecorded); !saved)
                    return saved;
                return refuse(Kind::alreadyUndone);
            }
        }
        return refuse(Kind::originalOccupied);
    }
    if (auto allowed = writable(receipt.path, MustExist::no); !allowed)
        return std::unexpected(allowed.error());
    const auto relative = MemoryPaths::relativeToHome(document, home_);
    // The parent folder is checked for links, and the location must fail with ENOENT. Another
    // error, such as EACCES, does not prove it empty and is treated as occupied.
    const bool free = relative && !relative->empty() && !MemoryPaths::isLinked(parentPath(document), home_)
        && ::lstat(document.c_str(), &status) != 0 && errno == ENOENT;
    if (!free)
        return refuse(Kind::originalOccupied);

    if (::lstat(backup.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        return refuse(Kind::backupIntegrityFailed);
    const auto text = readBackup(backup);
    if (!text)
        return std::unexpected(text.error());
    // The file is moved and not rewritten from this text, so the hash has to be checked while it
    // is still in the history.
    if (hash(*text) != receipt.beforeHash)
        return refuse(Kind::backupIntegrityFailed);

    // The move itself refuses an occupied location, so a file that appeared since the check above
    // is never replaced.
    if (auto moved = moveWithoutReplacing(backup, document); !moved) {
        if (moved.error().kind == FileWriteError::Kind::alreadyExists)
            return refuse(Kind::originalOccupied);
        if (!moved.error().inPlace)
            return writeFailure(moved.error());
        unconfirmed_ = moved.error();
    }

    // If the call stops before this is saved, the next restore finds the document back and the
    // backup gone, and only marks the receipt.
    receipt.restored = true;
    if (auto saved = saveAfterChange(receipt, Kind::undoneUnrecorded); !saved)
        return saved;
    if (unconfirmed_)
        return refuse(Kind::undoneUnconfirmed);
    return {};
}

} // namespace ContextCore
