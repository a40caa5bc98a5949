/*
 * Changes skill folders in two steps, with an undo. A prepare method checks paths and content and
 * stores a SkillChangePlan with evidence of what it saw. apply takes that plan by id, writes an
 * unfinished receipt, compares the evidence with the disk again, makes the change and marks the
 * receipt completed. restore works from the receipt and refuses when the result has changed since.
 * mutex_ stays held for a whole prepare, apply or restore, the folder lock covers other processes
 * using the same history, and unconfirmed_ carries a failed disk sync from the move helpers to the
 * end of the operation.
 */
#include "ContextCore/Changes/SkillLibraryManager.h"

#include "ContextCore/Audits/ManagedSkillHealth.h"
#include "ContextCore/Changes/SkillConsolidationBoundary.h"
#include "ContextCore/Changes/SkillInvocationEditor.h"
#include "ContextCore/Skills/SkillDocumentReader.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/RegularExpression.h"
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore {

namespace {

namespace fs = std::filesystem;
template <class T> using Result = SkillLibraryManager::Result<T>;

constexpr std::string_view onlySkillMessage = "Only SKILL.md can be edited.";
constexpr std::string_view documentLimitMessage = "This document exceeds the editable size limit.";
constexpr std::string_view folderNameMessage
    = "Use a skill folder name of 1\u201364 lowercase letters, numbers, or hyphens.";
constexpr std::string_view selectFolderMessage = "Select a folder containing SKILL.md.";
constexpr std::string_view skillExistsMessage
    = "That skill folder already exists. Select it in the library to update it.";
constexpr std::string_view linkExistsMessage = "The destination already exists. Nothing will be overwritten.";
constexpr std::string_view linkInsideMessage = "A skill cannot be linked inside itself.";
constexpr std::string_view moveDestinationMessage = "Choose an unoccupied destination outside the source skill.";
constexpr std::string_view separateFoldersMessage = "Choose two separate physical skill folders.";
constexpr std::string_view foldersDifferMessage
    = "Complete folders differ: instructions, support files, directory structure, or permissions. Review the "
      "differences before merging.";
constexpr std::string_view managedLinkMessage
    = "This link is maintained by agent-config. Change its registered targets through that manager.";
constexpr std::string_view notALinkMessage
    = "Only a directory link can be removed here. The physical source is never removed by this action.";

constexpr std::string_view archiveDetail
    = "Moves the entire definition folder into recoverable history. Existing links to this source will stop "
      "resolving until it is restored. Review every location first.";
constexpr std::string_view moveDetail
    = "Moves the complete folder and leaves a forwarding link at the original location. Existing access remains; "
      "the destination may add discovery in its new scope. Relative references outside this folder may need "
      "adjustment. Undo is available in History.";
constexpr std::string_view consolidateDetail
    = "All files and permissions match. Archives this copy and replaces it with a link to the chosen source. "
      "Existing agent routes stay in place. Future edits to the source affect every linked agent. Check any "
      "location-dependent scripts before applying. History can restore the independent copy.";
constexpr std::string_view unlinkDetail
    = "Moves only this link into recoverable history; other exposures and the physical skill remain in place.";

constexpr std::string_view historyBusyMessage
    = "Another Ferrowind window is changing this history. Try again when it has finished.";
// discard renames an item to this prefix plus a random UUID before deleting it.
// removeLeftoverStages looks for the same prefix to finish a deletion that was stopped halfway, so
// both must keep using this one constant.
constexpr std::string_view removingPrefix = "removing-";

// The clock is cut to whole microseconds, so a receipt's date carries no finer digits: 1.2345678 s
// past a second becomes 1.234567 s.
Instant now()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

SkillLibraryError refused(std::string_view message)
{
    return SkillLibraryError::refused(std::string(message));
}

// "<UPPER-CASE UUID>.json": the receipt files, whose writer's temporaries a tidy-up may take away.
bool isReceiptName(std::string_view name)
{
    // The five characters of ".json" are cut off and the rest must be a UUID. Comparing the parsed
    // value's own spelling with the name rejects other spellings of the same id, so a lower-case
    // name does not count as a receipt even when it parses.
    if (!name.ends_with(".json"))
        return false;
    const auto id = UUID::parse(name.substr(0, name.size() - 5));
    return id && id->uuidString() == name.substr(0, name.size() - 5);
}

// Declared early because settled needs it, while its body sits with the messages it uses in the
// second unnamed namespace. Both blocks are the same namespace within one source file, so this
// declaration and that definition are one function.
SkillLibraryError moveFailure(const FileWriteError& error);

// A move that happened but whose folder sync failed is done: it is noted in `unconfirmed` (when
// given) and counts as made.
Result<void> settled(const std::expected<void, FileWriteError>& result, std::optional<FileWriteError>* unconfirmed)
{
    if (result)
        return {};
    // Without a place to note it, an unconfirmed move is returned as an error even though the item
    // has moved. The callers here therefore pass unconfirmed_ or a local they ignore. The first
    // failure is kept and later ones are dropped, since one is enough to report the whole
    // operation as unconfirmed.
    if (result.error().inPlace && unconfirmed != nullptr) {
        if (!*unconfirmed)
            *unconfirmed = result.error();
        return {};
    }
    return std::unexpected(moveFailure(result.error()));
}

// Moves without ever replacing what is at `to`.
Result<void> moveItem(const fs::path& from, const fs::path& to, std::optional<FileWriteError>* unconfirmed)
{
    return settled(moveWithoutReplacing(from, to), unconfirmed);
}

// Exchanges two existing items, so neither place is empty in between. swapIn builds on this; a
// plain moveItem would fail there because the target is occupied.
Result<void> swapItems(const fs::path& first, const fs::path& second, std::optional<FileWriteError>* unconfirmed)
{
    return settled(exchange(first, second), unconfirmed);
}

// A check on the name alone, with exact case; it does not look at the disk. The prepare methods
// rely on it before they take parentPath of the path as the skill folder: for
// "/home/me/skills/notes.md" that folder would be right by chance, but the edit would go to
// another file.
bool isSkillLocation(const fs::path& skill)
{
    return lastPathComponent(skill.string()) == "SKILL.md";
}

// "Inside" means below at a component boundary; a folder is not inside itself.
bool liesInside(const std::string& path, const std::string& folder)
{
    // Both sides are standardized first, so that different spellings of one path compare equal.
    // With folder "/a/skills", "/a/skills/pdf" lies inside, while "/a/skills-old" and "/a/skills"
    // itself do not.
    const std::string child = standardizedPath(path);
    const std::string parent = standardizedPath(folder);
    return child != parent && isSameOrBelow(child, parent);
}

// Compiled once on first use and kept for the life of the process. A null result means the pattern
// could not be compiled, and isValidFolderName then refuses names instead of letting them through
// unchecked.
const RegularExpression* folderNamePattern()
{
    static const std::optional<RegularExpression> pattern = [] {
        // One leading letter or digit plus up to 63 more characters gives the limit of 64 stated
        // in folderNameMessage. The leading class has no hyphen, so "pdf-tools" fits and "-pdf"
        // does not. Slashes and dots are outside both classes, which keeps a name to a single path
        // component.
        auto compiled = RegularExpression::compile("^[a-z0-9][a-z0-9-]{0,63}$");
        return compiled ? std::optional<RegularExpression>(std::move(*compiled)) : std::nullopt;
    }();
    return pattern ? &*pattern : nullptr;
}

bool isValidFolderName(std::string_view name)
{
    const RegularExpression* pattern = folderNamePattern();
    if (pattern == nullptr)
        return false;
    const auto matched = pattern->matches(name);
    return matched && *matched;
}

// Walks the union of both trees' paths, adds a line to changes for each difference and returns the
// counts as text. With new files SKILL.md (edited) and a.md against old files SKILL.md and b.md,
// the result is "2 files · 1 added · 1 changed · 1 removed. ". The first number counts the new
// tree, and identical files get no line. The trailing space is there because prepareInstall
// appends another sentence.
std::string installSummary(const SkillFileTree& added, const SkillFileTree& old, std::vector<std::string>& changes)
{
    std::set<std::string> union_;
    for (const auto& [path, bytes] : added)
        union_.insert(path);
    for (const auto& [path, bytes] : old)
        union_.insert(path);
    std::size_t addedCount = 0;
    std::size_t changedCount = 0;
    std::size_t removedCount = 0;
    for (const std::string& path : SkillFolderTree::sortedPaths({union_.begin(), union_.end()})) {
        const auto inNew = added.find(path);
        const auto inOld = old.find(path);
        if (inOld == old.end()) {
            ++addedCount;
            changes.push_back("Added: " + path);
        } else if (inNew == added.end()) {
            ++removedCount;
            changes.push_back("Removed: " + path);
        } else if (inNew->second != inOld->second) {
            ++changedCount;
            changes.push_back("Modified: " + path);
        }
    }
    return fmt::format("{} files \u00B7 {} added \u00B7 {} changed \u00B7 {} removed. ", added.size(), addedCount,
        changedCount, removedCount);
}

} // namespace

fs::path SkillLibraryManager::defaultStorage(const fs::path& home)
{
    return supportFolder(home) / "SkillHistory";
}

// receipts_ is built from home_, so home_ has to be initialized first. C++ follows the order of
// declaration in the class, not the order written here, so the two members must not be reordered.
// Standardizing home once lets contained compare it directly with other standardized paths.
SkillLibraryManager::SkillLibraryManager(fs::path storage, fs::path home)
    : home_(standardizedPath(home.string()))
    , receipts_(std::move(storage), home_)
{
}

// Does nothing here. readHook wraps it for the SkillFolderTree calls, so it is the point at which
// code can run before a file of a skill folder is read.
void SkillLibraryManager::willReadFile(const std::string&) const
{
}

// Does nothing here. apply, restore and their helpers call it after steps that have changed the
// disk, which marks the states in which an interruption would leave things. A new disk step in
// those paths should be followed by a call as well.
void SkillLibraryManager::didChangeFileSystem() const
{
}

std::size_t SkillLibraryManager::pendingPlanCount() const
{
    const std::lock_guard lock(mutex_);
    return plans_.size();
}

// Hands out a copy, so the caller can go on reading it after the lock is released and after the
// stored plan has been applied or dropped. Altering the copy has no effect on what apply does.
std::optional<SkillChangePlan> SkillLibraryManager::pendingPlan(const UUID& id) const
{
    const std::lock_guard lock(mutex_);
    const auto found = plans_.find(id);
    if (found == plans_.end())
        return std::nullopt;
    return found->second;
}

bool SkillLibraryManager::isPending(const UUID& id) const
{
    const std::lock_guard lock(mutex_);
    return plans_.contains(id);
}

// ---- History and receipts ------------------------------------------------------------------------

void SkillLibraryManager::setHistoryLockWait(std::chrono::milliseconds wait)
{
    // apply and restore read lockWait_ while they hold this same mutex, so a new value waits for a
    // running operation to end and counts from the next one.
    const std::lock_guard lock(mutex_);
    lockWait_ = wait;
}

// Replaces the whole list instead of adding to it. Relative paths are dropped, because contained
// compares absolute standardized paths and a relative entry has no fixed place. The standardizing
// is done before the lock is taken, and a separate foldersMutex_ is used because contained runs
// while its callers hold mutex_.
void SkillLibraryManager::setChangeableFolders(std::vector<fs::path> folders)
{
    std::vector<std::string> standard;
    for (const fs::path& folder : folders) {
        if (folder.is_absolute())
            standard.push_back(standardizedPath(folder.string()));
    }
    const std::lock_guard lock(foldersMutex_);
    changeableFolders_ = std::move(standard);
}

// Decides whether a place may be changed at all. It must be strictly below home, or be one of the
// changeable folders or below one. With home "/home/me", "/home/me/skills/pdf" passes, while
// "/home/me" and "/home/media/x" do not pass by this rule. moment selects the wording of the
// refusal and has no influence on the decision.
Result<void> SkillLibraryManager::contained(const fs::path& place, Moment moment) const
{
    const std::string path = standardizedPath(place.string());
    // A home of "/" or an empty one would make the whole disk count as inside, so such a home
    // grants nothing and the folder list alone decides. The same reasoning excludes "/" from the
    // list below.
    if (home_ != "/" && !home_.empty() && path != home_ && isSameOrBelow(path, home_))
        return {};
    {
        const std::lock_guard lock(foldersMutex_);
        for (const std::string& folder : changeableFolders_) {
            if (folder != "/" && isSameOrBelow(path, folder))
                return {};
        }
    }
    const std::string folder = parentPath(path);
    if (moment == Moment::preparing)
        return std::unexpected(SkillLibraryError::refused(fmt::format(
            "\u201C{}\u201D is outside your home folder and every skill folder. Nothing will be changed there.",
            folder)));
    return std::unexpected(
        SkillLibraryError::refused(fmt::format("The recorded location \u201C{}\u201D is outside your home folder and "
                                               "every skill folder. Nothing was restored.",
            folder)));
}

// The returned FolderLock has to stay alive for as long as the history is being changed. A busy
// history comes back as a refusal and other failures as writeFailed. apply depends on that
// difference: after a refusal it puts the plan back into the table.
Result<FolderLock> SkillLibraryManager::lockHistory(std::chrono::milliseconds wait) const
{
    auto held = FolderLock::take(storage(), wait);
    if (!held) {
        if (FolderLock::isBusy(held.error()))
            return std::unexpected(refused(historyBusyMessage));
        return std::unexpected(SkillLibraryError::writeFailed(held.error()));
    }
    return std::move(*held);
}

// Returns the receipts and uses the occasion to tidy up after interrupted work. A failed read or a
// missing storage folder returns early with nothing touched. The move repair runs on the list
// about to be returned, so a move it finishes already shows as restored to the caller.
Result<SkillChangeHistory> SkillLibraryManager::history() const
{
    const std::lock_guard lock(mutex_);
    auto history = receipts_.history();
    if (!history || !exists(storage()))
        return history;
    // Tidying needs the history to itself; while another window changes it, nothing is touched.
    if (const auto held = FolderLock::take(storage())) {
        removeAtomicWriteTemporaries(storage(), isReceiptName);
        repairInterruptedMoveRestores(*history);
        removeLeftoverStages(*history);
    }
    return history;
}

// Tells whether deleting a leftover stage would lose the user's old content. swapIn exchanges
// stage and destination first and moves the old item to the backup second. A process stopped
// between the two leaves the old item under the stage name, with a receipt that is not completed.
// Where the evidence is unclear the answer is true, so the stage is kept.
bool SkillLibraryManager::stageHoldsReplacedItem(const SkillChangeReceipt& receipt) const
{
    // Only the swapping kinds ever park the item they replaced under the staging name, and only
    // between the swap and the move to the backup.
    if (receipt.kind != "update" && receipt.kind != "policy" && receipt.kind != "consolidate")
        return false;
    // With the backup in place the second step of swapIn has been done, so the stage name no
    // longer holds the old item.
    if (receipt.backupPath && exists(*receipt.backupPath))
        return false;
    const fs::path destination = receipt.destination;
    // The duplicate was a physical folder before the change. A link at the destination therefore
    // shows that the swap took place and that the stage now holds the duplicate.
    if (receipt.kind == "consolidate")
        return fs::is_symlink(fs::symlink_status(destination));
    // The place still shows what the preview saw: the swap never happened.
    if (receipt.sourceFingerprint) {
        const auto print = folderFingerprint(destination);
        return !print || *print != *receipt.sourceFingerprint;
    }
    return true;
}

// Renames the item to a "removing-" name before deleting it. If the deletion is stopped halfway,
// what remains is plainly marked as rubbish and removeLeftoverStages finishes it later, instead of
// a half-empty folder staying under a stage name that could be taken for real content.
void SkillLibraryManager::discard(const fs::path& item) const
{
    struct stat before { };
    if (::lstat(item.c_str(), &before) != 0)
        return;
    const fs::path removing = storage() / (std::string(removingPrefix) + UUID::random().uuidString());
    // Passing a place for the error makes a rename with an unconfirmed sync count as done. With a
    // null pointer it would be reported as a failure, and the renamed item would be left behind
    // undeleted.
    std::optional<FileWriteError> ignored;
    if (!moveItem(item, removing, &ignored))
        return;
    struct stat after { };
    // Device and inode together identify a file. If they differ from those seen before the rename,
    // something else had taken the name in the meantime, so that item is left under its new name
    // and not deleted.
    if (::lstat(removing.c_str(), &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
        return;
    // remove_all takes a link itself away, never what it points to.
    std::error_code error;
    fs::remove_all(removing, error);
}

// Deletes stages that no longer matter. A stage is kept when its plan is still pending, when its
// receipt cannot be read, when a receipt file exists that the list lacks, or when it may hold the
// sole copy of replaced content. The caller must hold both mutex_ and the history lock, or a stage
// being filled by another process could be taken away.
void SkillLibraryManager::removeLeftoverStages(const SkillChangeHistory& history) const
{
    const auto listing = BoundedDirectoryReader::typedReader(storage());
    if (!listing)
        return;
    for (const auto& entry : *listing) {
        const std::string name = entry.path.filename().string();
        // What an earlier cleanup renamed to take away and was stopped before it could.
        if (name.starts_with(removingPrefix)) {
            // The rest of the name must be a UUID, as discard writes it. Something else that
            // merely starts with the prefix is left alone.
            if (UUID::parse(std::string_view(name).substr(removingPrefix.size()))) {
                std::error_code ignored;
                fs::remove_all(entry.path, ignored);
            }
            continue;
        }
        if (!name.starts_with("stage-"))
            continue;
        // "stage-" has six characters, so what follows is the plan id. The same id names the
        // receipt and the backup, which is how a stage is matched to its change.
        const auto id = UUID::parse(std::string_view(name).substr(6));
        if (!id || plans_.contains(*id))
            continue;
        // An unreadable receipt cannot say whether the change was completed or what kind it was,
        // so the stage may still hold replaced content and stays.
        if (std::ranges::find(history.unreadable, id->uuidString() + ".json") != history.unreadable.end())
            continue;
        const auto receipt = std::ranges::find(history.receipts, *id, &SkillChangeReceipt::id);
        if (receipt == history.receipts.end()) {
            // A receipt written since the receipts were read (by this process before the lock).
            if (exists(storage() / (id->uuidString() + ".json")))
                continue;
        } else if (!receipt->completed && stageHoldsReplacedItem(*receipt)) {
            // The only copy of what an unfinished change replaced.
            continue;
        }
        discard(entry.path);
    }
}

Result<void> SkillLibraryManager::save(const SkillChangeReceipt& receipt) const
{
    const std::lock_guard lock(mutex_);
    return receipts_.save(receipt);
}

SkillChangePlan SkillLibraryManager::remember(SkillChangePlan plan)
{
    const std::lock_guard lock(mutex_);
    return rememberLocked(std::move(plan));
}

// Stores a plan for a later apply and returns it to the caller. mutex_ must already be held;
// remember is the variant that takes it. When the limits are passed the whole table is emptied,
// not just its oldest entry, and the dropped previews then fail in apply as expired. The new plan
// is stored even then, so the preview just made can be applied.
SkillChangePlan SkillLibraryManager::rememberLocked(SkillChangePlan plan)
{
    const std::uint64_t bytes = plan.fileBytes();
    // Counted before a plan of the same id leaves, so re-preparing one cannot keep a full table alive.
    const bool tooMany = plans_.size() > maximumPendingPlans;
    // The old plan's bytes are subtracted before the limit is tested, so preparing the same id
    // again does not count it twice. If the stored plan held 40 bytes, the total was 100 and the
    // new plan has 50, the sum tested is 100 - 40 + 50 = 110.
    if (const auto replaced = plans_.find(plan.id); replaced != plans_.end()) {
        pendingBytes_ -= replaced->second.fileBytes();
        plans_.erase(replaced);
    }
    if (tooMany || pendingBytes_ + bytes > maximumPendingBytes) {
        plans_.clear();
        pendingBytes_ = 0;
    }
    pendingBytes_ += bytes;
    plans_.insert_or_assign(plan.id, plan);
    return plan;
}

// ---- Building blocks -----------------------------------------------------------------------------

SkillFolderTree::FileReadHook SkillLibraryManager::readHook() const
{
    // The lambda captures this, so the hook must not be kept beyond the life of the manager. Here
    // it is passed straight into calls that use it while reading.
    return [this](const std::string& path) { willReadFile(path); };
}

// Returns the files together with the data the folder fingerprint is computed from. Prefer it to
// separate tree and folderFingerprint calls when both are needed, because two readings may see two
// different states of the folder.
Result<SkillFolderReading> SkillLibraryManager::readFolder(const fs::path& folder) const
{
    return SkillFolderTree::read(folder, home_, readHook());
}

Result<SkillFileTree> SkillLibraryManager::tree(const fs::path& folder) const
{
    return SkillFolderTree::tree(folder, home_, readHook());
}

Result<std::string> SkillLibraryManager::folderFingerprint(const fs::path& folder) const
{
    return SkillFolderTree::folderFingerprint(folder, home_, readHook());
}

Result<SkillFilePermissions> SkillLibraryManager::filePermissions(
    const fs::path& folder, const std::vector<std::string>& names) const
{
    return SkillFolderTree::filePermissions(folder, names, home_);
}

Result<void> SkillLibraryManager::writeTree(
    const SkillFileTree& files, const fs::path& target, const SkillFilePermissions& permissions) const
{
    return SkillFolderTree::writeTree(files, target, permissions);
}

Result<void> SkillLibraryManager::safePath(const fs::path& path) const
{
    return SkillPathRules::safePath(path, home_);
}

Result<void> SkillLibraryManager::writable(const fs::path& path) const
{
    return SkillPathRules::writable(path, home_);
}

// ---- Preparing content changes -------------------------------------------------------------------

Result<std::string> SkillLibraryManager::readDocument(const std::string& skill) const
{
    // The size limit makes the reader stop early on a large document. Such a result is refused,
    // since editing or fingerprinting a cut-off text would treat the missing remainder as if it
    // did not exist.
    auto document = SkillDocumentReader::read(
        skill, static_cast<std::int64_t>(maximumDocumentBytes), std::nullopt, fs::path(home_));
    if (!document)
        return std::unexpected(SkillLibraryError::unreadableDocument(document.error()));
    if (document->truncated)
        return std::unexpected(refused(documentLimitMessage));
    return std::move(document->text);
}

// Builds a plan that replaces the text of one SKILL.md. The digest of the current text becomes the
// evidence: applyEdit reads the document again and refuses when the digest differs, so an edit
// made elsewhere after the preview is not overwritten.
Result<SkillChangePlan> SkillLibraryManager::prepareEdit(const fs::path& skill, std::string_view text)
{
    const std::lock_guard lock(mutex_);
    if (!isSkillLocation(skill))
        return std::unexpected(refused(onlySkillMessage));
    if (auto allowed = writable(skill); !allowed)
        return std::unexpected(allowed.error());
    if (auto inside = contained(skill, Moment::preparing); !inside)
        return std::unexpected(inside.error());
    auto current = readDocument(skill.string());
    if (!current)
        return std::unexpected(current.error());
    if (auto valid = validate(text); !valid)
        return std::unexpected(valid.error());

    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = "Save skill content";
    plan.destination = skill.string();
    plan.detail = "Updates this physical definition and every agent link pointing to it. A copy of the current "
                  "document is retained.";
    // The digest has to be taken before the next line moves the text out of current; the other way
    // round it would be computed from a moved-from string.
    plan.expected = digest(*current);
    plan.before = std::move(*current);
    plan.after = std::string(text);
    plan.fileChanges = {"Modified: SKILL.md"};
    plan.operation = SkillChangePlan::Operation::edit;
    // applyEdit writes the bytes stored here, while before and after serve the preview. Both
    // copies come from text and have to stay equal, or the user would approve one content and get
    // another.
    plan.files = {{"SKILL.md", std::string(text)}};
    return rememberLocked(std::move(plan));
}

Result<SkillChangePlan> SkillLibraryManager::prepareCreate(
    const fs::path& parent, std::string_view name, std::string_view text)
{
    const std::lock_guard lock(mutex_);
    // The name is checked before it is joined to parent. Because the pattern admits neither
    // slashes nor dots, the new folder is a direct child of parent and cannot climb out through
    // "..".
    if (!isValidFolderName(name))
        return std::unexpected(refused(folderNameMessage));
    if (auto valid = validate(text); !valid)
        return std::unexpected(valid.error());
    return prepareInstall(appendingPathComponent(parent.string(), name), {{"SKILL.md", std::string(text)}}, false, {});
}

// Installs a copy of source under parent, keeping the source folder's own name: "/tmp/pdf" into
// "/home/me/skills" becomes "/home/me/skills/pdf". The bytes are read into the plan now, so later
// changes to source do not affect what is installed. The permissions are read for just the files
// in that tree.
Result<SkillChangePlan> SkillLibraryManager::prepareImport(const fs::path& source, const fs::path& parent)
{
    const std::lock_guard lock(mutex_);
    auto files = tree(source);
    if (!files)
        return std::unexpected(files.error());
    const std::string destination = appendingPathComponent(parent.string(), lastPathComponent(source.string()));
    std::vector<std::string> names;
    for (const auto& [path, bytes] : *files)
        names.push_back(path);
    auto permissions = filePermissions(source, names);
    if (!permissions)
        return std::unexpected(permissions.error());
    return prepareInstall(destination, std::move(*files), false, std::move(*permissions));
}

// Replaces the folder around skill with the content of source. The new tree and its permissions
// come from source, while the evidence for the later check comes from the destination and is read
// in prepareInstall.
Result<SkillChangePlan> SkillLibraryManager::prepareUpdate(const fs::path& skill, const fs::path& source)
{
    const std::lock_guard lock(mutex_);
    if (!isSkillLocation(skill))
        return std::unexpected(refused(onlySkillMessage));
    if (auto allowed = writable(skill); !allowed)
        return std::unexpected(allowed.error());
    auto files = tree(source);
    if (!files)
        return std::unexpected(files.error());
    std::vector<std::string> names;
    for (const auto& [path, bytes] : *files)
        names.push_back(path);
    auto permissions = filePermissions(source, names);
    if (!permissions)
        return std::unexpected(permissions.error());
    return prepareInstall(parentPath(skill.string()), std::move(*files), true, std::move(*permissions));
}

// Shared last step of create, import, update and policy change. It needs mutex_ held, because it
// ends in rememberLocked. A new install must find the destination free, while an update must be
// able to read the existing folder. In both cases the incoming tree needs a SKILL.md that is valid
// UTF-8 and passes validate.
Result<SkillChangePlan> SkillLibraryManager::prepareInstall(
    const std::string& destination, SkillFileTree files, bool update, SkillFilePermissions permissions)
{
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    if (auto inside = contained(destination, Moment::preparing); !inside)
        return std::unexpected(inside.error());
    const auto skill = files.find("SKILL.md");
    if (skill == files.end() || !UnicodeText::isValidUTF8(skill->second))
        return std::unexpected(refused(selectFolderMessage));
    if (auto valid = validate(skill->second); !valid)
        return std::unexpected(valid.error());

    SkillFileTree old;
    std::optional<std::string> targetExpected;
    if (update) {
        // One reading gives both pieces of evidence, so they describe the same moment.
        auto reading = readFolder(destination);
        if (!reading)
            return std::unexpected(reading.error());
        // The fingerprint is taken from the reading before its files are moved into old on the
        // next line, since it needs the complete reading.
        targetExpected = SkillFolderTree::folderFingerprint(*reading);
        old = std::move(reading->files);
    } else if (exists(destination)) {
        return std::unexpected(refused(skillExistsMessage));
    }

    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = update ? "Update from folder" : "Install local skill";
    plan.destination = destination;
    plan.detail = installSummary(files, old, plan.fileChanges)
        + (update ? "The previous folder is retained for recovery. Existing links continue to point here."
                  : "Imported scripts are not executed.");
    if (update) {
        const auto oldSkill = old.find("SKILL.md");
        if (oldSkill != old.end() && UnicodeText::isValidUTF8(oldSkill->second))
            plan.before = oldSkill->second;
        // Two pieces of evidence are kept: expected covers the old files, and targetExpected the
        // folder as a whole. applyReplacement checks them separately and can therefore say whether
        // the files changed or just the structure or permissions. A new install has neither and
        // relies on the destination still being free.
        plan.expected = fingerprint(old);
        plan.targetExpected = std::move(targetExpected);
    }
    // skill points into files, so its text is copied before files is moved into the plan below.
    plan.after = skill->second;
    plan.operation = update ? SkillChangePlan::Operation::update : SkillChangePlan::Operation::create;
    plan.files = std::move(files);
    plan.permissions = std::move(permissions);
    return rememberLocked(std::move(plan));
}

// Changes how an agent may invoke a skill by editing its files and then running the result through
// prepareInstall as an update of the same folder. The plan that comes back is rewritten as a
// policy change and stored again under its own id. mutex_ is held throughout, so the intermediate
// update plan cannot be applied by another thread.
Result<SkillChangePlan> SkillLibraryManager::prepareInvocation(
    const fs::path& skill, AgentRuntime runtime, bool automatic)
{
    const std::lock_guard lock(mutex_);
    if (!isSkillLocation(skill))
        return std::unexpected(refused(onlySkillMessage));
    if (auto allowed = writable(skill); !allowed)
        return std::unexpected(allowed.error());
    const std::string folder = parentPath(skill.string());
    auto files = tree(folder);
    if (!files)
        return std::unexpected(files.error());
    auto edited = SkillInvocationEditor::edit(*files, runtime, automatic);
    if (!edited)
        return std::unexpected(SkillLibraryError::refused(std::move(edited.error().message)));

    auto current = tree(folder);
    if (!current)
        return std::unexpected(current.error());
    // Permissions are looked up for files that exist on disk now. A file the editor adds has no
    // entry, and applyReplacement then leaves it the bits its write gave it.
    std::vector<std::string> names;
    for (const auto& [path, bytes] : *current)
        names.push_back(path);
    auto permissions = filePermissions(folder, names);
    if (!permissions)
        return std::unexpected(permissions.error());
    auto update = prepareInstall(folder, std::move(edited->files), true, std::move(*permissions));
    if (!update)
        return std::unexpected(update.error());

    SkillChangePlan plan = std::move(*update);
    plan.title = "Set " + std::string(toString(runtime)) + " invocation";
    plan.detail = std::move(edited->explanation);
    plan.before = std::move(edited->before);
    plan.after = std::move(edited->after);
    plan.operation = SkillChangePlan::Operation::policy;
    plan.source.reset();
    // The evidence is the tree the edit was made from: a change after that reading must fail the
    // apply rather than be reverted by it.
    plan.expected = fingerprint(*files);
    // The id is already in the table from prepareInstall. rememberLocked takes the earlier entry
    // and its bytes out first, so the plan ends up stored and counted once.
    return rememberLocked(std::move(plan));
}

// ---- Preparing placement changes -----------------------------------------------------------------

Result<SkillChangePlan> SkillLibraryManager::prepareArchive(const fs::path& skill)
{
    const std::lock_guard lock(mutex_);
    if (!isSkillLocation(skill))
        return std::unexpected(refused(onlySkillMessage));
    if (auto allowed = writable(skill); !allowed)
        return std::unexpected(allowed.error());
    const std::string folder = parentPath(skill.string());
    if (auto inside = contained(folder, Moment::preparing); !inside)
        return std::unexpected(inside.error());
    auto files = tree(folder);
    if (!files)
        return std::unexpected(files.error());
    auto current = readDocument(skill.string());
    if (!current)
        return std::unexpected(current.error());

    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = "Archive skill";
    plan.destination = folder;
    plan.detail = std::string(archiveDetail);
    plan.before = std::move(*current);
    for (const std::string& path : SkillFolderTree::sortedKeys(*files))
        plan.fileChanges.push_back("Archive: " + path);
    plan.operation = SkillChangePlan::Operation::archive;
    plan.expected = fingerprint(*files);
    return rememberLocked(std::move(plan));
}

// Works out where a link or a move would go, keeping the folder's name. For
// "/home/me/a/pdf/SKILL.md" and parent "/home/me/b", folder is "/home/me/a/pdf" and destination is
// "/home/me/b/pdf". contained is asked about the destination alone: a link leaves the source
// untouched, and prepareMove adds the check for the source itself.
Result<SkillLibraryManager::Relocation> SkillLibraryManager::relocation(
    const fs::path& skill, const fs::path& parent) const
{
    if (!isSkillLocation(skill))
        return std::unexpected(refused(onlySkillMessage));
    if (auto allowed = writable(skill); !allowed)
        return std::unexpected(allowed.error());
    Relocation relocated;
    relocated.folder = parentPath(skill.string());
    relocated.destination = appendingPathComponent(parent.string(), lastPathComponent(relocated.folder));
    if (auto allowed = writable(relocated.destination); !allowed)
        return std::unexpected(allowed.error());
    if (auto inside = contained(relocated.destination, Moment::preparing); !inside)
        return std::unexpected(inside.error());
    return relocated;
}

Result<SkillChangePlan> SkillLibraryManager::prepareLink(const fs::path& skill, const fs::path& parent)
{
    const std::lock_guard lock(mutex_);
    auto relocated = relocation(skill, parent);
    if (!relocated)
        return std::unexpected(relocated.error());
    const auto& [folder, destination] = *relocated;
    if (exists(destination))
        return std::unexpected(refused(linkExistsMessage));
    // A link below the folder it points to would make the folder contain itself, and a program
    // following links could descend without end.
    if (liesInside(destination, folder))
        return std::unexpected(refused(linkInsideMessage));
    auto current = readDocument(skill.string());
    if (!current)
        return std::unexpected(current.error());

    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = "Share skill by link";
    plan.destination = destination;
    plan.detail = "Creates one directory link to " + folder
        + ". No second copy. Invocation remains governed by the receiving agent.";
    plan.after = folder;
    plan.fileChanges = {"New directory link"};
    plan.operation = SkillChangePlan::Operation::link;
    // A link copies nothing, so a digest of SKILL.md is sufficient evidence here. The path of the
    // folder goes into source, and applyLink uses that exact text as the link's target.
    plan.expected = digest(*current);
    plan.source = folder;
    return rememberLocked(std::move(plan));
}

Result<SkillChangePlan> SkillLibraryManager::prepareMove(const fs::path& skill, const fs::path& parent)
{
    const std::lock_guard lock(mutex_);
    auto relocated = relocation(skill, parent);
    if (!relocated)
        return std::unexpected(relocated.error());
    const auto& [folder, destination] = *relocated;
    // A move also changes the original place, where a link takes over, so the source must be
    // within the permitted folders as well as the destination.
    if (auto inside = contained(folder, Moment::preparing); !inside)
        return std::unexpected(inside.error());
    // A folder cannot be renamed to a place below itself, so that case is refused during the
    // preview rather than failing in the middle of apply.
    if (exists(destination) || liesInside(destination, folder))
        return std::unexpected(refused(moveDestinationMessage));
    auto expected = folderFingerprint(folder);
    if (!expected)
        return std::unexpected(expected.error());

    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = "Move skill and preserve access";
    plan.destination = destination;
    plan.detail = std::string(moveDetail);
    plan.before = folder;
    plan.after = destination;
    plan.fileChanges = {"Move complete folder to: " + destination, "Keep original access through a link: " + folder};
    plan.operation = SkillChangePlan::Operation::move;
    // The evidence is the fingerprint of the complete folder. restoreMove later compares the
    // folder at its new place with the fingerprint taken after the move, so a move is covered both
    // before and after.
    plan.expected = std::move(*expected);
    plan.source = folder;
    return rememberLocked(std::move(plan));
}

// Plans replacing duplicate with a link to canonical. It demands equal fingerprints for the two
// folders, since after the change readers of the duplicate's path get the canonical files.
// canonical needs no contained check, because it is read and linked to but not changed.
Result<SkillChangePlan> SkillLibraryManager::prepareConsolidation(const fs::path& duplicate, const fs::path& canonical)
{
    const std::lock_guard lock(mutex_);
    if (!isSkillLocation(duplicate))
        return std::unexpected(refused(onlySkillMessage));
    if (auto allowed = writable(duplicate); !allowed)
        return std::unexpected(allowed.error());
    if (!isSkillLocation(canonical))
        return std::unexpected(refused(onlySkillMessage));
    if (auto allowed = writable(canonical); !allowed)
        return std::unexpected(allowed.error());
    if (auto reason = SkillConsolidationBoundary::reason(duplicate.string(), canonical.string()))
        return std::unexpected(SkillLibraryError::refused(std::move(*reason)));

    const std::string duplicateFolder = parentPath(duplicate.string());
    const std::string canonicalFolder = parentPath(canonical.string());
    if (auto inside = contained(duplicateFolder, Moment::preparing); !inside)
        return std::unexpected(inside.error());
    // Nesting is refused in both directions. If the canonical folder lay inside the duplicate,
    // moving the duplicate to the backup would carry it along and the new link would point to
    // nothing.
    if (standardizedPath(duplicateFolder) == standardizedPath(canonicalFolder)
        || liesInside(duplicateFolder, canonicalFolder) || liesInside(canonicalFolder, duplicateFolder))
        return std::unexpected(refused(separateFoldersMessage));
    auto duplicatePrint = folderFingerprint(duplicateFolder);
    if (!duplicatePrint)
        return std::unexpected(duplicatePrint.error());
    auto canonicalPrint = folderFingerprint(canonicalFolder);
    if (!canonicalPrint)
        return std::unexpected(canonicalPrint.error());
    if (*duplicatePrint != *canonicalPrint)
        return std::unexpected(refused(foldersDifferMessage));

    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = "Consolidate identical skill folder";
    plan.destination = duplicateFolder;
    plan.detail = std::string(consolidateDetail);
    plan.before = duplicateFolder;
    plan.after = canonicalFolder;
    plan.fileChanges = {"Keep source: " + canonicalFolder, "Archive copy and replace with link: " + duplicateFolder};
    plan.operation = SkillChangePlan::Operation::consolidate;
    plan.expected = *duplicatePrint;
    plan.source = canonicalFolder;
    // For this kind expected describes the duplicate and targetExpected the canonical source.
    // apply copies the latter into the receipt's sourceFingerprint, where restore uses it to see
    // whether the shared source has changed since.
    plan.targetExpected = std::move(*canonicalPrint);
    return rememberLocked(std::move(plan));
}

// Plans removing one link without touching what it points to. The target's text is the evidence
// and is compared as written, so a relative or dangling target works as well as an absolute one,
// and a link pointed elsewhere after the preview is left alone.
Result<SkillChangePlan> SkillLibraryManager::prepareUnlink(const fs::path& path)
{
    const std::lock_guard lock(mutex_);
    const std::string link = path.string();
    if (ManagedSkillHealth::isManagedPath(link))
        return std::unexpected(refused(managedLinkMessage));
    if (auto allowed = writable(parentPath(link)); !allowed)
        return std::unexpected(allowed.error());
    if (auto inside = contained(link, Moment::preparing); !inside)
        return std::unexpected(inside.error());
    // lstat describes the link itself. stat would follow it and report the folder behind it, and
    // the test for a link below would then fail for a valid link.
    struct stat status { };
    if (::lstat(link.c_str(), &status) != 0)
        return std::unexpected(SkillLibraryError::fileSystem(errno, link));
    if (!S_ISLNK(status.st_mode))
        return std::unexpected(refused(notALinkMessage));
    std::array<char, 4096> buffer {};
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0)
        return std::unexpected(SkillLibraryError::fileSystem(errno, link));
    // readlink adds no terminating zero and cuts a long target without an error. A result that
    // fills all 4096 bytes may therefore be incomplete and is refused; the longest target accepted
    // is 4095 bytes. The string is built from the length for the same reason.
    if (static_cast<std::size_t>(length) >= buffer.size())
        return std::unexpected(SkillLibraryError::fileSystem(ENAMETOOLONG, link));
    std::string target(buffer.data(), static_cast<std::size_t>(length));

    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = "Remove exposure link";
    plan.destination = link;
    plan.detail = std::string(unlinkDetail);
    plan.before = target;
    plan.fileChanges = {"Remove directory link only"};
    plan.operation = SkillChangePlan::Operation::unlink;
    plan.expected = std::move(target);
    return rememberLocked(std::move(plan));
}

// ---- Applying and restoring ------------------------------------------------------------------------

namespace {

constexpr std::string_view expiredMessage = "This preview has expired. Prepare it again.";
constexpr std::string_view destinationAppearedMessage
    = "The destination appeared after preview. Nothing was overwritten.";
constexpr std::string_view skillChangedMessage = "The skill changed since preview. Reload before saving.";
constexpr std::string_view updateChangedMessage = "The folder changed since preview. Review the update again.";
constexpr std::string_view updateStructureMessage
    = "The folder structure or permissions changed since preview. Review the update again.";
constexpr std::string_view archiveChangedMessage = "The folder changed since preview. Review it again.";
constexpr std::string_view sourceChangedMessage = "The source changed since preview.";
constexpr std::string_view destinationExistsMessage = "The destination already exists.";
constexpr std::string_view linkChangedMessage = "The link changed since preview.";
constexpr std::string_view moveChangedMessage
    = "The source or destination changed since preview. Review the move again.";
constexpr std::string_view consolidateChangedMessage
    = "A skill folder changed since preview. Compare the copies again.";
constexpr std::string_view unavailableMessage = "This change is no longer available to restore.";
constexpr std::string_view missingMoveMessage = "Missing original move location.";
constexpr std::string_view movedChangedMessage
    = "The moved skill or its original link changed. Restore would overwrite newer work.";
constexpr std::string_view occupiedMessage = "The original location is occupied. Move that item before restoring.";
constexpr std::string_view sharedSourceMessage
    = "The shared source changed after consolidation. Restore would hide newer work at this location.";
constexpr std::string_view linkChangedAfterMessage = "The link changed after this action.";
constexpr std::string_view structureChangedAfterMessage
    = "The folder structure or permissions changed after this action. Restore would overwrite newer work.";
constexpr std::string_view skillChangedAfterMessage
    = "The skill changed after this action. Restore would overwrite newer work.";
constexpr std::string_view invalidRecoveryMessage = "Invalid recovery location.";
constexpr std::string_view differentFileSystemsMessage
    = "The skill folder and the skill history are on different file systems. Nothing was moved.";
constexpr std::string_view alreadyUndoneMessage = "This change was already undone.";
constexpr std::string_view madeUnconfirmedMessage = "The change was made, but the disk did not confirm it was saved.";
constexpr std::string_view undoneUnconfirmedMessage
    = "The change was undone, but the disk did not confirm it was saved.";

// An error that says the change itself did happen. changeInPlace lets a caller tell this case from
// a refusal that left the disk as it was, which matters because repeating the action would then
// meet an already changed place.
SkillLibraryError inPlaceRefusal(std::string message)
{
    auto error = SkillLibraryError::refused(std::move(message));
    error.changeInPlace = true;
    return error;
}

SkillLibraryError madeUnrecorded(const SkillLibraryError& cause)
{
    return inPlaceRefusal("The change was made, but History could not record it: " + errorDescription(cause));
}

SkillLibraryError undoneUnrecorded(const SkillLibraryError& cause)
{
    return inPlaceRefusal("The change was undone, but History could not record it: " + errorDescription(cause));
}

// write holds meaningful data just for errors of kind fileWrite, so the kind is tested first. A
// true result means that the file was put in place and merely the confirmation by the disk failed.
bool isInPlace(const SkillLibraryError& error)
{
    return error.kind == SkillLibraryError::Kind::fileWrite && error.write.inPlace;
}

SkillLibraryError moveFailure(const FileWriteError& error)
{
    // Moving between file systems would be a copy and a delete; it is refused whole instead.
    if (error.kind == FileWriteError::Kind::differentVolume)
        return refused(differentFileSystemsMessage);
    return SkillLibraryError::writeFailed(error);
}

// Folders that already exist are no error for create_directories. It may create several levels,
// and these stay behind if a later step fails.
Result<void> makeParentFolders(const fs::path& item)
{
    std::error_code error;
    fs::create_directories(item.parent_path(), error);
    if (error)
        return std::unexpected(SkillLibraryError::fileSystem(error.value(), item.parent_path()));
    return {};
}

// Returns the link's text without resolving it. An item that is not a link makes readlink fail, so
// callers also get an error when a link has been replaced by a real folder. A full buffer is
// refused because the target may have been cut.
Result<std::string> linkTarget(const fs::path& link)
{
    std::array<char, 4096> buffer {};
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0)
        return std::unexpected(SkillLibraryError::fileSystem(errno, link));
    if (static_cast<std::size_t>(length) >= buffer.size())
        return std::unexpected(SkillLibraryError::fileSystem(ENAMETOOLONG, link));
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// symlink fails when the name is taken, so nothing is overwritten. The target is stored as given
// and compared as text by linkTarget's callers later, so both sides must use the same spelling.
Result<void> makeLink(const fs::path& link, const std::string& target)
{
    if (::symlink(target.c_str(), link.c_str()) != 0)
        return std::unexpected(SkillLibraryError::fileSystem(errno, link));
    return {};
}

// Missing evidence counts as a mismatch. A plan or receipt without a fingerprint is refused
// instead of being carried out unchecked.
bool matches(const std::optional<std::string>& evidence, const std::string& seen)
{
    return evidence && *evidence == seen;
}

} // namespace

// Carries out a stored plan once. The order matters: take the plan, lock the history, write an
// uncompleted receipt, make the change, write the completed receipt. If the process stops in
// between, the first receipt tells a later tidy-up which change was under way. A failing step
// returns its error and leaves that receipt uncompleted, which restore refuses to undo.
Result<SkillChangeReceipt> SkillLibraryManager::apply(const UUID& id)
{
    const std::lock_guard lock(mutex_);
    const auto found = plans_.find(id);
    if (found == plans_.end())
        return std::unexpected(refused(expiredMessage));
    // The plan leaves the table before anything is attempted, so the same preview cannot run twice
    // and a failed one has to be prepared again. The subtraction is capped because the counter is
    // unsigned and would wrap round to a huge value below zero.
    SkillChangePlan plan = std::move(found->second);
    pendingBytes_ -= std::min(pendingBytes_, plan.fileBytes());
    plans_.erase(found);

    if (auto safe = safePath(storage()); !safe)
        return std::unexpected(safe.error());
    if (auto made = makePrivateFolder(storage()); !made)
        return std::unexpected(SkillLibraryError::writeFailed(made.error()));
    auto held = lockHistory(lockWait_);
    if (!held) {
        // Nothing was begun: the preview stays, so it can be applied once the other window is done.
        if (held.error().kind == SkillLibraryError::Kind::refused)
            rememberLocked(std::move(plan));
        return std::unexpected(held.error());
    }
    removeAtomicWriteTemporaries(storage(), isReceiptName);
    // unconfirmed_ belongs to one operation. Without the reset, a sync failure noted by an earlier
    // one would make this change look unconfirmed.
    unconfirmed_.reset();

    using Operation = SkillChangePlan::Operation;
    // Three names in the history share the plan's id: the receipt "<id>.json", the backup "<id>"
    // and the stage "stage-<id>". removeLeftoverStages finds its way from a stage to the receipt
    // by this scheme.
    const fs::path backup = storage() / plan.id.uuidString();
    const fs::path staging = storage() / ("stage-" + plan.id.uuidString());
    // These are the kinds that take something away from its place. Create and link add a new item,
    // and a move keeps the folder itself at the destination, so they have nothing to back up and
    // their receipt carries no backup path. restore treats that absence as "nothing comes back".
    const bool keepsBackup = plan.operation == Operation::edit || plan.operation == Operation::update
        || plan.operation == Operation::policy || plan.operation == Operation::archive
        || plan.operation == Operation::unlink || plan.operation == Operation::consolidate;

    SkillChangeReceipt receipt;
    receipt.id = plan.id;
    receipt.title = plan.title;
    receipt.destination = plan.destination;
    receipt.date = now();
    if (keepsBackup)
        receipt.backupPath = backup.string();
    receipt.kind = std::string(toString(plan.operation));
    receipt.sourcePath = plan.source;
    // What this field means depends on the kind: for update and policy it is the destination
    // folder before the change, for consolidate the canonical source. stageHoldsReplacedItem reads
    // it in the first sense and restore in the second.
    receipt.sourceFingerprint = plan.targetExpected;
    // Nothing is changed on a journal the disk has not confirmed.
    if (auto saved = receipts_.save(receipt); !saved)
        return std::unexpected(saved.error());
    didChangeFileSystem();

    Result<Outcome> outcome = Outcome {};
    switch (plan.operation) {
    case Operation::create:
        outcome = applyCreate(plan, staging);
        break;
    case Operation::edit:
        outcome = applyEdit(plan, backup);
        break;
    case Operation::update:
    case Operation::policy:
        outcome = applyReplacement(plan, staging, backup);
        break;
    case Operation::archive:
        outcome = applyArchive(plan, backup);
        break;
    case Operation::link:
        outcome = applyLink(plan);
        break;
    case Operation::unlink:
        outcome = applyUnlink(plan, backup);
        break;
    case Operation::move:
        outcome = applyMove(plan);
        break;
    case Operation::consolidate:
        outcome = applyConsolidate(plan, staging, backup);
        break;
    }
    if (!outcome)
        return std::unexpected(outcome.error());

    // From here on the change is made: a failure only keeps it from being recorded.
    std::optional<std::string> folderPrint;
    // These kinds write a tree of files whose resultingFingerprint covers the files alone. The
    // extra folder fingerprint, taken from the finished place, lets restore notice later changes
    // to structure or permissions too.
    if (plan.operation == Operation::create || plan.operation == Operation::update
        || plan.operation == Operation::policy) {
        auto print = folderFingerprint(plan.destination);
        if (!print)
            return std::unexpected(madeUnrecorded(print.error()));
        folderPrint = std::move(*print);
    }

    receipt.date = now();
    receipt.backupPath = outcome->backupPath;
    receipt.resultingFingerprint = outcome->resultingFingerprint;
    receipt.completed = true;
    receipt.resultingFolderFingerprint = std::move(folderPrint);
    if (auto saved = receipts_.save(receipt); !saved) {
        // Two failures are told apart. If the receipt is in place but unsynced, History does know
        // the change and it is reported as unconfirmed below. Otherwise the completed receipt is
        // missing, and the caller learns that the change stands without a record. value_or keeps
        // an earlier sync failure if there is one.
        if (!isInPlace(saved.error()))
            return std::unexpected(madeUnrecorded(saved.error()));
        unconfirmed_ = unconfirmed_.value_or(saved.error().write);
    }
    didChangeFileSystem();
    // An error is returned although the change and its completed receipt are in place, with
    // changeInPlace set. The user can still undo it from the history.
    if (unconfirmed_)
        return std::unexpected(inPlaceRefusal(std::string(madeUnconfirmedMessage)));
    return receipt;
}

// Writes the complete new folder under the staging name and then renames it into place, so the
// destination appears with its files in one step and not half filled. The check for an occupied
// place is made twice: early, to avoid useless writing, and again by the rename, which also
// catches an item created in between.
Result<SkillLibraryManager::Outcome> SkillLibraryManager::applyCreate(
    const SkillChangePlan& plan, const fs::path& staging) const
{
    const fs::path destination = plan.destination;
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    if (exists(destination))
        return std::unexpected(refused(destinationAppearedMessage));
    if (auto written = writeTree(plan.files, staging, plan.permissions); !written)
        return std::unexpected(written.error());
    didChangeFileSystem();
    if (auto parents = makeParentFolders(destination); !parents)
        return std::unexpected(parents.error());
    // Never over something that appeared meanwhile: the staging folder then stays in the history.
    if (auto moved = moveItem(staging, destination, &unconfirmed_); !moved) {
        if (moved.error().kind == SkillLibraryError::Kind::fileWrite
            && moved.error().write.kind == FileWriteError::Kind::alreadyExists)
            return std::unexpected(refused(destinationAppearedMessage));
        return std::unexpected(moved.error());
    }
    didChangeFileSystem();
    return Outcome {std::nullopt, fingerprint(plan.files)};
}

// Replaces one document after comparing its digest with the preview. The backup is written before
// the document is touched, so a failure at either step leaves at least one complete copy of the
// old text.
Result<SkillLibraryManager::Outcome> SkillLibraryManager::applyEdit(
    const SkillChangePlan& plan, const fs::path& backup) const
{
    const fs::path destination = plan.destination;
    if (!isSkillLocation(destination))
        return std::unexpected(refused(onlySkillMessage));
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    auto current = readDocument(plan.destination);
    if (!current)
        return std::unexpected(current.error());
    if (!matches(plan.expected, digest(*current)))
        return std::unexpected(refused(skillChangedMessage));
    const auto bytes = plan.files.find("SKILL.md");
    if (bytes == plan.files.end())
        return std::unexpected(refused(selectFolderMessage));

    // The backup is an exact copy, bits included, so restoring gives back the same file.
    const auto file = NoFollowFile::open(destination);
    if (!file)
        return std::unexpected(SkillLibraryError::fileSystem(errno, destination));
    const auto status = file->status();
    if (!status)
        return std::unexpected(SkillLibraryError::fileSystem(errno, destination));
    if (!S_ISREG(status->st_mode))
        return std::unexpected(SkillLibraryError::changed(destination));
    // Asking for one byte more than the limit makes an oversized file recognizable. With a limit
    // of 100, a file of 100 bytes yields 100 and passes, while a larger one yields 101 and is
    // refused instead of being backed up incompletely.
    const auto old = file->readBounded(maximumDocumentBytes + 1);
    if (!old)
        return std::unexpected(SkillLibraryError::fileSystem(errno, destination));
    if (old->size() > maximumDocumentBytes)
        return std::unexpected(refused(documentLimitMessage));
    // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
    // also carries: 0100644 & 07777 gives 0644.
    if (auto copied = writeNewFile(backup, *old, static_cast<mode_t>(status->st_mode & 07777)); !copied)
        return std::unexpected(SkillLibraryError::writeFailed(copied.error()));
    didChangeFileSystem();
    // What an earlier save of this document, stopped before its rename, left beside it; the lock
    // keeps every other save of it away meanwhile.
    removeAtomicWriteTemporaries(
        destination.parent_path(), [](std::string_view target) { return target == "SKILL.md"; });
    // The atomic write keeps the replaced file's bits, not the umask's.
    if (auto written = settled(writeFileAtomically(destination, bytes->second), &unconfirmed_); !written)
        return std::unexpected(written.error());
    didChangeFileSystem();
    return Outcome {backup.string(), digest(bytes->second)};
}

// Serves both update and policy. It checks the folder against the preview, builds the complete new
// folder under the staging name and swaps it in. Until the swap the destination is untouched, so
// an error before that point costs nothing but the stage.
Result<SkillLibraryManager::Outcome> SkillLibraryManager::applyReplacement(
    const SkillChangePlan& plan, const fs::path& staging, const fs::path& backup) const
{
    const fs::path destination = plan.destination;
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    // One reading gives both pieces of evidence, and for a policy change the tree copied below.
    auto reading = readFolder(destination);
    if (!reading)
        return std::unexpected(reading.error());
    if (!matches(plan.expected, fingerprint(reading->files)))
        return std::unexpected(refused(updateChangedMessage));
    if (plan.targetExpected && *plan.targetExpected != SkillFolderTree::folderFingerprint(*reading))
        return std::unexpected(refused(updateStructureMessage));

    // An update writes the planned tree with the source's permissions. A policy change starts from
    // a copy of the folder as just read and rewrites the files that differ, so the rest keeps what
    // copyReading carried over. A file equal to its old bytes is skipped.
    const auto stage = [&]() -> Result<void> {
        if (plan.operation == SkillChangePlan::Operation::update)
            return writeTree(plan.files, staging, plan.permissions);
        if (auto copied = SkillFolderTree::copyReading(*reading, staging); !copied)
            return std::unexpected(copied.error());
        for (const auto& [relative, bytes] : plan.files) {
            const auto old = reading->files.find(relative);
            if (old != reading->files.end() && old->second == bytes)
                continue;
            const fs::path file = staging / relative;
            if (auto parents = makeParentFolders(file); !parents)
                return std::unexpected(parents.error());
            // Here an unsynced write counts as a failure, unlike the moves on the real place.
            // Nothing visible has changed yet, so giving up and dropping the stage is the simpler
            // outcome.
            if (auto written = writeFileAtomically(file, bytes); !written)
                return std::unexpected(SkillLibraryError::writeFailed(written.error()));
            if (const auto bits = plan.permissions.find(relative); bits != plan.permissions.end()) {
                if (::chmod(file.c_str(), static_cast<mode_t>(bits->second)) != 0)
                    return std::unexpected(SkillLibraryError::fileSystem(errno, file));
            }
        }
        return {};
    };
    if (auto staged = stage(); !staged) {
        // Nothing was swapped yet: the partial copy holds nothing anyone needs, and on a full disk
        // its space is wanted back.
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return std::unexpected(staged.error());
    }
    didChangeFileSystem();

    // The new tree is swapped in whole; the old one then sits under the staging name until it is
    // renamed to the backup, so no moment leaves the place empty.
    if (auto swapped = swapIn(staging, destination, backup); !swapped)
        return std::unexpected(swapped.error());
    return Outcome {backup.string(), fingerprint(plan.files)};
}

// Moves the folder to the backup name in a single rename, with no copy. The outcome has no
// resulting fingerprint because nothing is left at the place; restore checks instead that the
// place is still free.
Result<SkillLibraryManager::Outcome> SkillLibraryManager::applyArchive(
    const SkillChangePlan& plan, const fs::path& backup) const
{
    const fs::path destination = plan.destination;
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    auto files = tree(destination);
    if (!files)
        return std::unexpected(files.error());
    if (!matches(plan.expected, fingerprint(*files)))
        return std::unexpected(refused(archiveChangedMessage));
    if (auto moved = moveItem(destination, backup, &unconfirmed_); !moved)
        return std::unexpected(moved.error());
    didChangeFileSystem();
    return Outcome {backup.string(), std::nullopt};
}

// Needs no stage, since creating a link is a single step. The recorded result is the target text
// itself, which restore compares with the link before taking it away.
Result<SkillLibraryManager::Outcome> SkillLibraryManager::applyLink(const SkillChangePlan& plan) const
{
    const fs::path destination = plan.destination;
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    if (!plan.source)
        return std::unexpected(refused(sourceChangedMessage));
    const std::string skill = appendingPathComponent(*plan.source, "SKILL.md");
    if (auto allowed = writable(skill); !allowed)
        return std::unexpected(allowed.error());
    auto current = readDocument(skill);
    if (!current)
        return std::unexpected(current.error());
    if (!matches(plan.expected, digest(*current)))
        return std::unexpected(refused(sourceChangedMessage));
    if (exists(destination))
        return std::unexpected(refused(destinationExistsMessage));
    if (auto parents = makeParentFolders(destination); !parents)
        return std::unexpected(parents.error());
    // symlink never replaces: an item that appeared meanwhile fails it.
    if (::symlink(plan.source->c_str(), destination.c_str()) != 0) {
        if (errno == EEXIST)
            return std::unexpected(refused(destinationExistsMessage));
        return std::unexpected(SkillLibraryError::fileSystem(errno, destination));
    }
    didChangeFileSystem();
    return Outcome {std::nullopt, *plan.source};
}

// The link is renamed into the history and so keeps its target text, relative ones included.
// writable is asked about the containing folder, because that is where an entry disappears; the
// folder behind the link is not involved.
Result<SkillLibraryManager::Outcome> SkillLibraryManager::applyUnlink(
    const SkillChangePlan& plan, const fs::path& backup) const
{
    const fs::path destination = plan.destination;
    if (auto allowed = writable(destination.parent_path()); !allowed)
        return std::unexpected(allowed.error());
    auto target = linkTarget(destination);
    if (!target)
        return std::unexpected(target.error());
    if (!matches(plan.expected, *target))
        return std::unexpected(refused(linkChangedMessage));
    if (auto moved = moveItem(destination, backup, &unconfirmed_); !moved)
        return std::unexpected(moved.error());
    didChangeFileSystem();
    return Outcome {backup.string(), std::nullopt};
}

// Renames the folder to its new place and puts a link at the old one. The two steps are separate,
// so the old path is missing for a moment in between. For "/a/pdf" moved to "/b/pdf", the end
// state is the folder at "/b/pdf" and a link at "/a/pdf" whose text is "/b/pdf".
Result<SkillLibraryManager::Outcome> SkillLibraryManager::applyMove(const SkillChangePlan& plan) const
{
    const fs::path destination = plan.destination;
    if (!plan.source)
        return std::unexpected(refused(moveChangedMessage));
    const fs::path source = *plan.source;
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    if (auto allowed = writable(source); !allowed)
        return std::unexpected(allowed.error());
    if (exists(destination))
        return std::unexpected(refused(moveChangedMessage));
    auto print = folderFingerprint(source);
    if (!print)
        return std::unexpected(print.error());
    if (!matches(plan.expected, *print))
        return std::unexpected(refused(moveChangedMessage));
    if (auto parents = makeParentFolders(destination); !parents)
        return std::unexpected(parents.error());
    if (auto moved = moveItem(source, destination, &unconfirmed_); !moved) {
        if (moved.error().kind == SkillLibraryError::Kind::fileWrite
            && moved.error().write.kind == FileWriteError::Kind::alreadyExists)
            return std::unexpected(refused(moveChangedMessage));
        return std::unexpected(moved.error());
    }
    didChangeFileSystem();
    // If the link cannot be made, the folder is moved back so that agents using the old path keep
    // working. Should that fail as well, its error is returned instead, because the folder is then
    // still at the destination.
    if (auto linked = makeLink(source, destination.string()); !linked) {
        if (auto back = moveItem(destination, source, &unconfirmed_); !back)
            return std::unexpected(back.error());
        return std::unexpected(linked.error());
    }
    didChangeFileSystem();
    // From here the move is complete, so an unreadable folder is reported as a change made but not
    // recorded. The fingerprint is what restoreMove needs to see whether the folder has been
    // changed at its new place.
    auto moved = folderFingerprint(destination);
    if (!moved)
        return std::unexpected(madeUnrecorded(moved.error()));
    return Outcome {std::nullopt, std::move(*moved)};
}

// Repeats the checks of the preview, boundary rule included, because folders and links may have
// changed since. Both fingerprints must still match: a changed duplicate would disappear into the
// backup with newer work, and a changed source would no longer equal what the link replaces.
Result<SkillLibraryManager::Outcome> SkillLibraryManager::applyConsolidate(
    const SkillChangePlan& plan, const fs::path& staging, const fs::path& backup) const
{
    const fs::path destination = plan.destination;
    if (!plan.source)
        return std::unexpected(refused(consolidateChangedMessage));
    const fs::path source = *plan.source;
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    if (auto allowed = writable(source); !allowed)
        return std::unexpected(allowed.error());
    if (auto reason = SkillConsolidationBoundary::reason(appendingPathComponent(destination.string(), "SKILL.md"),
            appendingPathComponent(source.string(), "SKILL.md")))
        return std::unexpected(SkillLibraryError::refused(std::move(*reason)));
    auto duplicatePrint = folderFingerprint(destination);
    if (!duplicatePrint)
        return std::unexpected(duplicatePrint.error());
    auto canonicalPrint = folderFingerprint(source);
    if (!canonicalPrint)
        return std::unexpected(canonicalPrint.error());
    if (!matches(plan.expected, *duplicatePrint) || !matches(plan.targetExpected, *canonicalPrint))
        return std::unexpected(refused(consolidateChangedMessage));

    // The link is made in the history folder and swapped in; the duplicate then goes to its backup.
    if (auto linked = makeLink(staging, source.string()); !linked)
        return std::unexpected(linked.error());
    didChangeFileSystem();
    if (auto swapped = swapIn(staging, destination, backup); !swapped)
        return std::unexpected(swapped.error());
    return Outcome {backup.string(), source.string()};
}

// Undoes a completed change. It reads the receipts again under the history lock, checks that the
// result is still what the change left behind and puts the old state back, then marks the receipt
// restored. What the change had made is put under a "replaced-" name in the history and not
// deleted.
Result<void> SkillLibraryManager::restore(const UUID& id)
{
    const std::lock_guard lock(mutex_);
    if (!exists(storage()))
        return std::unexpected(refused(unavailableMessage));
    if (auto safe = safePath(storage()); !safe)
        return std::unexpected(safe.error());
    const auto held = lockHistory(lockWait_);
    if (!held)
        return std::unexpected(held.error());
    unconfirmed_.reset();
    auto history = receipts_.history();
    if (!history)
        return std::unexpected(history.error());
    const auto found = std::find_if(history->receipts.begin(), history->receipts.end(),
        [&](const SkillChangeReceipt& receipt) { return receipt.id == id; });
    // An uncompleted receipt has no result to compare with, and a restored one has been used up.
    // Both get the same answer as an unknown id.
    if (found == history->receipts.end() || found->restored || !found->completed)
        return std::unexpected(refused(unavailableMessage));
    SkillChangeReceipt receipt = *found;
    const fs::path destination = receipt.destination;
    // The parent is tested and not the destination itself, which may be a link or, after an
    // archive or unlink, may not exist.
    if (auto allowed = writable(destination.parent_path()); !allowed)
        return std::unexpected(allowed.error());
    // The receipt is a file anyone can edit: a restore changes only the places a change may.
    if (auto inside = contained(destination, Moment::restoring); !inside)
        return std::unexpected(inside.error());
    if (receipt.kind == "move" && receipt.sourcePath) {
        if (auto inside = contained(*receipt.sourcePath, Moment::restoring); !inside)
            return std::unexpected(inside.error());
    }
    const fs::path parking = storage() / ("replaced-" + UUID::random().uuidString());

    // Updates the local copy of the receipt and saves it. It runs both after a normal undo and
    // after finding one that was done earlier. A receipt in place but unsynced counts as saved and
    // is reported at the end; a receipt not written means that History still shows the change as
    // active.
    const auto markRestored = [&]() -> Result<void> {
        receipt.restored = true;
        if (auto saved = receipts_.save(receipt); !saved) {
            if (!isInPlace(saved.error()))
                return std::unexpected(undoneUnrecorded(saved.error()));
            unconfirmed_ = unconfirmed_.value_or(saved.error().write);
        }
        didChangeFileSystem();
        return {};
    };

    // A restore stopped after its undo left the receipt saying otherwise.
    auto undoneBefore = finishInterruptedRestore(receipt, parking);
    if (!undoneBefore)
        return std::unexpected(undoneBefore.error());
    if (*undoneBefore) {
        if (auto marked = markRestored(); !marked)
            return marked;
        return std::unexpected(refused(alreadyUndoneMessage));
    }

    Result<void> undone;
    if (receipt.kind == "move") {
        undone = restoreMove(receipt, parking);
    } else if (receipt.kind == "archive" || receipt.kind == "unlink") {
        if (exists(destination))
            return std::unexpected(refused(occupiedMessage));
        undone = putBackupBack(receipt, parking, std::nullopt);
    } else if (receipt.kind == "link" || receipt.kind == "consolidate") {
        // The copy in the backup equals the source as it was at consolidation. If the source has
        // been edited since, agents at this path see the newer text through the link, and putting
        // the old copy back would hide it from them.
        if (receipt.kind == "consolidate" && receipt.sourcePath) {
            auto print = folderFingerprint(*receipt.sourcePath);
            if (!print)
                return std::unexpected(print.error());
            if (!matches(receipt.sourceFingerprint, *print))
                return std::unexpected(refused(sharedSourceMessage));
        }
        auto target = linkTarget(destination);
        if (!target)
            return std::unexpected(target.error());
        if (!matches(receipt.resultingFingerprint, *target))
            return std::unexpected(refused(linkChangedAfterMessage));
        undone = putBackupBack(receipt, parking, destination);
    } else {
        // What remains here is create, edit, update and policy, where the place holds real files.
        // The folder fingerprint is compared when the receipt has one, and after that the
        // contents: the document digest for an edit and the tree fingerprint for the others,
        // matching what each apply method stored.
        if (auto allowed = writable(destination); !allowed)
            return std::unexpected(allowed.error());
        if (receipt.resultingFolderFingerprint) {
            auto print = folderFingerprint(destination);
            if (!print)
                return std::unexpected(print.error());
            if (*print != *receipt.resultingFolderFingerprint)
                return std::unexpected(refused(structureChangedAfterMessage));
        }
        std::string evidence;
        if (receipt.kind == "edit") {
            auto current = readDocument(receipt.destination);
            if (!current)
                return std::unexpected(current.error());
            evidence = digest(*current);
        } else {
            auto files = tree(destination);
            if (!files)
                return std::unexpected(files.error());
            evidence = fingerprint(*files);
        }
        if (!matches(receipt.resultingFingerprint, evidence))
            return std::unexpected(refused(skillChangedAfterMessage));
        undone = putBackupBack(receipt, parking, destination);
    }
    if (!undone)
        return std::unexpected(undone.error());

    if (auto marked = markRestored(); !marked)
        return marked;
    if (unconfirmed_)
        return std::unexpected(inPlaceRefusal(std::string(undoneUnconfirmedMessage)));
    return {};
}

// Finds out whether an earlier restore already did its work and stopped before marking the
// receipt. True means the old state is back, with a leftover item parked if there was one. False
// means that no finished undo could be recognized, and restore goes on with its normal checks.
// Doubtful evidence leads to false.
Result<bool> SkillLibraryManager::finishInterruptedRestore(
    const SkillChangeReceipt& receipt, const fs::path& parking) const
{
    const fs::path destination = receipt.destination;
    const auto isLink = [](const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); };
    const auto isFolder
        = [](const fs::path& path) { return fs::symlink_status(path).type() == fs::file_type::directory; };
    if (receipt.kind == "create" || receipt.kind == "link") {
        // The undo moves the created item into the history and nothing comes back.
        return !exists(destination);
    }
    if (receipt.kind == "move") {
        // symlink_status does not follow links, so a forwarding link still at the source is not
        // taken for a folder, and the move counts as not undone.
        if (!receipt.sourcePath || !isFolder(*receipt.sourcePath))
            return false;
        // The swap put the folder back; the forwarding link, now at the destination, points at
        // its own place until it is put away.
        const bool selfLink = isLink(destination) && linkTarget(destination).value_or("") == destination.string();
        if (exists(destination) && !selfLink)
            return false;
        const auto print = folderFingerprint(*receipt.sourcePath);
        if (!print || !matches(receipt.resultingFingerprint, *print))
            return false;
        if (selfLink) {
            if (auto parked = moveItem(destination, parking, &unconfirmed_); !parked)
                return std::unexpected(parked.error());
            didChangeFileSystem();
        }
        return true;
    }
    if (!receipt.backupPath)
        return false;
    const fs::path backup = *receipt.backupPath;
    // The backup path comes from the receipt file, so it has to be a direct child of the history
    // folder before something is moved on the strength of it. putBackupBack applies the same test.
    if (standardizedPath(parentPath(backup.string())) != standardizedPath(storage().string()))
        return false;
    // A missing backup suggests that a restore has used it. The place must also hold the type of
    // item the backup was, a folder or a regular file, or for archive and unlink an item at all.
    // Otherwise the result is false.
    if (!exists(backup)) {
        // Apply never takes a backup away; only a restore that put it back does.
        if (receipt.kind == "archive" || receipt.kind == "unlink")
            return exists(destination);
        if (receipt.kind == "consolidate")
            return isFolder(destination);
        if (receipt.kind == "edit")
            return fs::symlink_status(destination).type() == fs::file_type::regular;
        return isFolder(destination);
    }
    // The swap put the backup back, and what the change made, now under the backup's name, was
    // not yet parked.
    bool resultAtBackup = false;
    bool resultAtPlace = true;
    if (receipt.kind == "consolidate") {
        resultAtBackup = isLink(backup) && linkTarget(backup).value_or("") == receipt.resultingFingerprint.value_or("");
        resultAtPlace = isLink(destination);
    } else if (receipt.kind == "edit") {
        const auto bytes = [](const fs::path& path) -> std::optional<std::string> {
            const auto file = NoFollowFile::open(path);
            if (!file)
                return std::nullopt;
            auto read = file->readBounded(maximumDocumentBytes + 1);
            if (!read || read->size() > maximumDocumentBytes)
                return std::nullopt;
            return std::move(*read);
        };
        const auto text = bytes(backup);
        const auto current = bytes(destination);
        resultAtBackup = text && matches(receipt.resultingFingerprint, digest(*text));
        // If the document cannot be read, it is treated as still holding the result. That leads to
        // false and leaves the decision to the normal checks. The folder branch below does the
        // same.
        resultAtPlace = !current || matches(receipt.resultingFingerprint, digest(*current));
    } else if (receipt.kind == "update" || receipt.kind == "policy") {
        const auto files = tree(backup);
        const auto current = tree(destination);
        resultAtBackup = files && matches(receipt.resultingFingerprint, fingerprint(*files));
        resultAtPlace = !current || matches(receipt.resultingFingerprint, fingerprint(*current));
    }
    // Both conditions are needed. When a change left the content equal to what it replaced, backup
    // and place both match the result, and the fingerprints cannot show whether the swap took
    // place. Such a case is left to the normal restore, which may run in either state.
    if (!resultAtBackup || resultAtPlace)
        return false;
    if (auto parked = moveItem(backup, parking, &unconfirmed_); !parked)
        return std::unexpected(parked.error());
    didChangeFileSystem();
    return true;
}

// Completes move restores that stopped between the swap and the parking of the link. A link that
// names itself leads nowhere, so it is cleaned up when the history is read, without waiting for
// the user to choose restore again. Called from history with mutex_ and the history lock held.
void SkillLibraryManager::repairInterruptedMoveRestores(SkillChangeHistory& history) const
{
    for (SkillChangeReceipt& receipt : history.receipts) {
        if (receipt.kind != "move" || !receipt.completed || receipt.restored)
            continue;
        const fs::path destination = receipt.destination;
        // linkTarget reads the link's text, so a link that names itself can be examined without
        // following it. A destination that is still a real folder, as after a normal move, is
        // passed over here.
        if (!fs::is_symlink(fs::symlink_status(destination))
            || linkTarget(destination).value_or("") != destination.string())
            continue;
        if (!writable(destination.parent_path()))
            continue;
        const fs::path parking = storage() / ("replaced-" + UUID::random().uuidString());
        unconfirmed_.reset();
        const auto undone = finishInterruptedRestore(receipt, parking);
        if (!undone || !*undone)
            continue;
        // A copy is saved first, and the list entry changes after the save has put the receipt in
        // place. If saving fails, the list keeps agreeing with the file on disk, and the next
        // restore or reading of the history can finish the job.
        SkillChangeReceipt restored = receipt;
        restored.restored = true;
        if (auto saved = receipts_.save(restored); saved || isInPlace(saved.error()))
            receipt.restored = true;
    }
}

// Checks both halves of the move before undoing it: the folder must be as the move left it, and
// the old place must still hold the link with the destination as its text. A different item at the
// old place is therefore not swapped away.
Result<void> SkillLibraryManager::restoreMove(const SkillChangeReceipt& receipt, const fs::path& parking) const
{
    if (!receipt.sourcePath)
        return std::unexpected(refused(missingMoveMessage));
    const fs::path destination = receipt.destination;
    const fs::path source = *receipt.sourcePath;
    if (auto allowed = writable(destination); !allowed)
        return std::unexpected(allowed.error());
    if (auto allowed = writable(source.parent_path()); !allowed)
        return std::unexpected(allowed.error());
    auto print = folderFingerprint(destination);
    if (!print)
        return std::unexpected(print.error());
    if (!matches(receipt.resultingFingerprint, *print))
        return std::unexpected(refused(movedChangedMessage));
    auto target = linkTarget(source);
    if (!target)
        return std::unexpected(target.error());
    if (*target != destination.string())
        return std::unexpected(refused(movedChangedMessage));

    // Folder and forwarding link change places in one step; the link then goes to the history.
    return swapIn(destination, source, parking);
}

// The common undo for the kinds other than move, in three forms. Without a backup, outgoing is
// parked and nothing returns. With a backup and no outgoing, the backup is moved to the free
// place. With both, the two are swapped and the replaced item is parked. The caller has already
// compared the place with the receipt.
Result<void> SkillLibraryManager::putBackupBack(
    const SkillChangeReceipt& receipt, const fs::path& parking, const std::optional<fs::path>& outgoing) const
{
    const fs::path destination = receipt.destination;
    if (!receipt.backupPath) {
        // A created folder or link: it goes to the history and nothing comes back.
        if (outgoing) {
            if (auto parked = moveItem(*outgoing, parking, &unconfirmed_); !parked)
                return std::unexpected(parked.error());
            didChangeFileSystem();
        }
        return {};
    }
    const fs::path backup = *receipt.backupPath;
    if (standardizedPath(parentPath(backup.string())) != standardizedPath(storage().string()))
        return std::unexpected(refused(invalidRecoveryMessage));
    if (!outgoing) {
        if (auto moved = moveItem(backup, destination, &unconfirmed_); !moved) {
            // The caller found the place free, but something may have appeared since. The move
            // does not overwrite it, and the user gets the same message as if it had been there
            // from the start.
            if (moved.error().kind == SkillLibraryError::Kind::fileWrite
                && moved.error().write.kind == FileWriteError::Kind::alreadyExists)
                return std::unexpected(refused(occupiedMessage));
            return std::unexpected(moved.error());
        }
        didChangeFileSystem();
        return {};
    }
    // The backup is swapped in whole; what it replaces then takes its "replaced-" name.
    return swapIn(backup, destination, parking);
}

// Puts incoming at place and what was there at keep. For an update, incoming is the stage, place
// the skill folder and keep the backup: after the swap the stage name holds the old folder, and
// the move gives it the backup name. Stopping between the two is the state that
// stageHoldsReplacedItem and finishInterruptedRestore recognize, so the order must not change.
Result<void> SkillLibraryManager::swapIn(const fs::path& incoming, const fs::path& place, const fs::path& keep) const
{
    // Once the swap has happened it stands, whether or not the disk confirmed it.
    if (auto swapped = swapItems(incoming, place, &unconfirmed_); !swapped)
        return std::unexpected(swapped.error());
    didChangeFileSystem();
    if (auto kept = moveItem(incoming, keep, &unconfirmed_); !kept) {
        // When the old item cannot get its final name, the swap is reversed so that the place
        // shows its former content again. The error returned is then the one from the move; if the
        // reversal fails too, its own error is returned, since the new item is still in place.
        if (auto back = swapItems(incoming, place, &unconfirmed_); !back)
            return std::unexpected(back.error());
        return std::unexpected(kept.error());
    }
    didChangeFileSystem();
    return {};
}

} // namespace ContextCore
