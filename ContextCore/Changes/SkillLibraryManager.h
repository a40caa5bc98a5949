#pragma once

#include "ContextCore/Changes/SkillChangePlan.h"
#include "ContextCore/Changes/SkillChangeReceipt.h"
#include "ContextCore/Changes/SkillChangeReceiptStore.h"
#include "ContextCore/Changes/SkillFolderTree.h"
#include "ContextCore/Changes/SkillLibraryError.h"
#include "ContextCore/Changes/SkillPathRules.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/UUID.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// The only component that changes skill folders. Every change is first prepared as a plan that the
// user previews (nothing is written then), kept here under its id until it is applied once.
//
// Each public call holds one mutex for its whole length, so the manager serves one request at a
// time. Every apply, restore and leftover cleanup also holds the history folder's lock (FolderLock),
// so managers in other windows or processes never change the same history at once. The building blocks further down
// (folder trees, fingerprints, path checks) keep no state and take no lock; the prepare operations use them. The
// receipts live in a SkillChangeReceiptStore.
class SkillLibraryManager {
public:
    template <class T> using Result = SkillLibraryResult<T>;

    static constexpr std::size_t maximumPendingPlans = 2'000;
    // Pending plans carry whole file trees; past this many bytes of them all are dropped at once.
    static constexpr std::uint64_t maximumPendingBytes = 256ull * 1024 * 1024;
    static constexpr std::size_t maximumEntries = SkillFolderTree::maximumEntries;
    static constexpr std::uint64_t maximumFolderBytes = SkillFolderTree::maximumFolderBytes;
    static constexpr std::size_t maximumDocumentBytes = SkillPathRules::maximumDocumentBytes;
    static constexpr std::size_t maximumReceiptBytes = SkillChangeReceiptStore::maximumReceiptBytes;

    // The history folder in the support folder: SkillHistory.
    static std::filesystem::path defaultStorage(const std::filesystem::path& home = currentHomeFolder());

    // Touches nothing on disk. Links in the folders at and above `home` belong to the system's
    // layout (/home may be a link to /var/home) and are not refused for paths below it.
    explicit SkillLibraryManager(std::filesystem::path storage, std::filesystem::path home = currentHomeFolder());
    virtual ~SkillLibraryManager() = default;
    SkillLibraryManager(const SkillLibraryManager&) = delete;
    SkillLibraryManager& operator=(const SkillLibraryManager&) = delete;

    const std::filesystem::path& storage() const { return receipts_.storage(); }

    // How long apply and restore wait for another window's change to the same history to end
    // before they refuse.
    void setHistoryLockWait(std::chrono::milliseconds wait);

    // The folders beyond the home folder where skills may be changed: the skill locations discovery
    // reports and the folders the user added in the app. Every prepare refuses a change outside the
    // home folder and these, and every restore a place that has left them since. Takes only a lock
    // of its own, so the main thread never waits for a change under way.
    void setChangeableFolders(std::vector<std::filesystem::path> folders);

    // The pending plans.
    std::size_t pendingPlanCount() const;
    std::optional<SkillChangePlan> pendingPlan(const UUID& id) const;
    bool isPending(const UUID& id) const;

    // Every readable receipt in the history folder, newest first (equal dates in listing order), and
    // the names of the receipt files that could not be read. No folder gives an empty history and
    // creates nothing. While no other window holds the history, what stopped changes left is
    // tidied: staging folders that no pending plan or unfinished change needs are removed, so are
    // the receipt writer's temporary files, and a restored move's leftover link is put away.
    Result<SkillChangeHistory> history() const;

    Result<SkillChangePlan> prepareEdit(const std::filesystem::path& skill, std::string_view text);
    Result<SkillChangePlan> prepareCreate(
        const std::filesystem::path& parent, std::string_view name, std::string_view text);
    Result<SkillChangePlan> prepareImport(const std::filesystem::path& source, const std::filesystem::path& parent);
    Result<SkillChangePlan> prepareUpdate(const std::filesystem::path& skill, const std::filesystem::path& source);
    Result<SkillChangePlan> prepareArchive(const std::filesystem::path& skill);
    Result<SkillChangePlan> prepareLink(const std::filesystem::path& skill, const std::filesystem::path& parent);
    Result<SkillChangePlan> prepareMove(const std::filesystem::path& skill, const std::filesystem::path& parent);
    Result<SkillChangePlan> prepareConsolidation(
        const std::filesystem::path& duplicate, const std::filesystem::path& canonical);
    Result<SkillChangePlan> prepareUnlink(const std::filesystem::path& path);
    // Sets one agent's invocation switch of the skill whose SKILL.md is given, as a `policy` plan.
    Result<SkillChangePlan> prepareInvocation(const std::filesystem::path& skill, AgentRuntime runtime, bool automatic);

    // Carries out a pending plan once: re-checks its evidence, writes a journal receipt, keeps what it
    // replaces in the history folder, makes the change and returns the completed receipt. Nothing is
    // deleted, and no move replaces anything: an item that takes another's place is swapped in, so a
    // crash at any point leaves the old or the new state at the place and the other in the history.
    Result<SkillChangeReceipt> apply(const UUID& id);

    // Undoes a completed change while the item it produced is as the change left it; what is undone
    // is parked in the history folder under a "replaced-" name.
    Result<void> restore(const UUID& id);

    // Keeps the plan under its id (replacing one with the same id) and returns it. With more than
    // 2,000 plans pending, or when the pending files would pass 256 MiB, all pending plans go first.
    SkillChangePlan remember(SkillChangePlan plan);

    // Writes the receipt to <storage>/<UPPER-CASE UUID>.json atomically, mode 0600. The folder must
    // exist.
    Result<void> save(const SkillChangeReceipt& receipt) const;

    // ---- Building blocks -------------------------------------------------------------------------
    // Those of SkillFolderTree and SkillPathRules, with this manager's home folder; the walks call
    // willReadFile before each file they read.

    Result<SkillFileTree> tree(const std::filesystem::path& folder) const;
    Result<void> writeTree(
        const SkillFileTree& files, const std::filesystem::path& target, const SkillFilePermissions& permissions) const;
    Result<SkillFilePermissions> filePermissions(
        const std::filesystem::path& folder, const std::vector<std::string>& names) const;
    static bool exists(const std::filesystem::path& path) { return SkillFolderTree::exists(path); }
    static std::string digest(std::string_view bytes) { return SkillFolderTree::digest(bytes); }
    static std::string fingerprint(const SkillFileTree& files) { return SkillFolderTree::fingerprint(files); }
    Result<std::string> folderFingerprint(const std::filesystem::path& folder) const;
    Result<void> safePath(const std::filesystem::path& path) const;
    Result<void> writable(const std::filesystem::path& path) const;
    static Result<void> validate(std::string_view text) { return SkillPathRules::validate(text); }

protected:
    // Called between a walk's look at a regular file and the reading of its bytes: where tests change
    // the file underneath the reader.
    virtual void willReadFile(const std::string& path) const;
    // Called after every step of apply and restore that changed the file system: where tests stop
    // the process to see what a crash leaves.
    virtual void didChangeFileSystem() const;

private:
    struct Relocation {
        std::string folder; // the skill's folder
        std::string destination; // the folder of the same name in the new parent
    };

    // A skill that may leave its folder for a writable place of the same name in `parent`.
    Result<Relocation> relocation(const std::filesystem::path& skill, const std::filesystem::path& parent) const;

    // A folder read with this manager's home folder and file-read hook.
    Result<SkillFolderReading> readFolder(const std::filesystem::path& folder) const;
    SkillFolderTree::FileReadHook readHook() const;
    Result<SkillChangePlan> prepareInstall(
        const std::string& destination, SkillFileTree files, bool update, SkillFilePermissions permissions);
    Result<std::string> readDocument(const std::string& skill) const;
    SkillChangePlan rememberLocked(SkillChangePlan plan);
    // Whether `place` lies inside the home folder or a changeable folder; the refusal names the
    // folder that holds it, in the sentence for a preview or for a restore.
    enum class Moment { preparing, restoring };
    Result<void> contained(const std::filesystem::path& place, Moment moment) const;
    // The history folder's lock, waiting at most `wait`; busy is refused with a sentence.
    Result<FolderLock> lockHistory(std::chrono::milliseconds wait) const;
    // Removes the history folder's stage-<id> folders that nothing needs: no pending plan has the id
    // and no unfinished change left the item it replaced there. The lock must be held.
    void removeLeftoverStages(const SkillChangeHistory& history) const;
    bool stageHoldsReplacedItem(const SkillChangeReceipt& receipt) const;
    // Takes an item of the history folder away: renamed to a name only this call knows, checked to
    // be the same item, then deleted, so nothing is ever deleted through a path another writer may
    // have swapped meanwhile.
    void discard(const std::filesystem::path& item) const;
    // A restored move stopped between its swap and putting away the link leaves a link to itself at
    // the move's destination: it is parked and the receipt marked restored. The lock must be held.
    void repairInterruptedMoveRestores(SkillChangeHistory& history) const;
    // Whether a restore already undid the change before it was stopped (the receipt then still
    // says otherwise); what the undo left half-way is finished.
    Result<bool> finishInterruptedRestore(
        const SkillChangeReceipt& receipt, const std::filesystem::path& parking) const;

    // What a kind's steps leave for the completed receipt.
    struct Outcome {
        std::optional<std::string> backupPath;
        std::optional<std::string> resultingFingerprint;
    };
    Result<Outcome> applyCreate(const SkillChangePlan& plan, const std::filesystem::path& staging) const;
    Result<Outcome> applyEdit(const SkillChangePlan& plan, const std::filesystem::path& backup) const;
    Result<Outcome> applyReplacement(
        const SkillChangePlan& plan, const std::filesystem::path& staging, const std::filesystem::path& backup) const;
    Result<Outcome> applyArchive(const SkillChangePlan& plan, const std::filesystem::path& backup) const;
    Result<Outcome> applyLink(const SkillChangePlan& plan) const;
    Result<Outcome> applyUnlink(const SkillChangePlan& plan, const std::filesystem::path& backup) const;
    Result<Outcome> applyMove(const SkillChangePlan& plan) const;
    Result<Outcome> applyConsolidate(
        const SkillChangePlan& plan, const std::filesystem::path& staging, const std::filesystem::path& backup) const;
    Result<void> restoreMove(const SkillChangeReceipt& receipt, const std::filesystem::path& parking) const;
    Result<void> putBackupBack(const SkillChangeReceipt& receipt, const std::filesystem::path& parking,
        const std::optional<std::filesystem::path>& outgoing) const;
    // Swaps `incoming` into `place` in one step, then moves what it replaced (now at `incoming`) to
    // `keep`; a failed move swaps back, so `place` is never left half-changed.
    Result<void> swapIn(const std::filesystem::path& incoming, const std::filesystem::path& place,
        const std::filesystem::path& keep) const;

    std::string home_;
    SkillChangeReceiptStore receipts_;
    std::chrono::milliseconds lockWait_ = std::chrono::seconds(5);
    mutable std::mutex foldersMutex_;
    std::vector<std::string> changeableFolders_; // standardised
    // The first move or write of the current apply or restore that happened but whose folder sync
    // failed: the change goes on, and the call ends by saying the disk did not confirm it.
    mutable std::optional<FileWriteError> unconfirmed_;
    mutable std::mutex mutex_;
    std::map<UUID, SkillChangePlan> plans_;
    std::uint64_t pendingBytes_ = 0;
};

} // namespace ContextCore
