#pragma once

#include "ContextCore/Memory/MemoryDocumentError.h"
#include "ContextCore/Memory/MemoryEditPlan.h"
#include "ContextCore/Memory/MemoryEditReceipt.h"
#include "ContextCore/Memory/MemoryEntry.h"
#include "ContextCore/Memory/MemoryPaths.h"
#include "ContextCore/Skills/SkillDocumentReader.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/UUID.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// The only component that changes memory documents. A change is previewed as a plan, applied once
// by its id with a backup and a receipt written before the document is touched, and can be
// restored after hash checks on both sides. Receipts and backups live in the history folder
// (<support folder>/MemoryHistory) and are never deleted. Each public operation holds one mutex for
// its whole run, so a plan cannot be applied twice and no receipt is written by two calls at once;
// every apply and restore also holds the history folder's lock (FolderLock), so managers in other
// windows or processes never change the same history at once.
class MemoryDocumentManager {
public:
    enum class MustExist { no, yes };

    // Points in apply where tests inject a failure.
    enum class ApplyStage {
        receiptWritten, // the incomplete receipt is saved, the document not yet touched
        documentWritten, // an edit's new text is in place, the receipt still incomplete
        documentMoved, // an archived document is in the history folder, the receipt still incomplete
    };
    struct TestHooks {
        SkillDocumentReader::detail::ReadObserver readObserver; // passed to every document read
        std::function<std::optional<MemoryDocumentError>(ApplyStage)> failAt; // a value ends apply with it
    };

    // Receipts larger than this are damaged, whatever they hold.
    static constexpr std::size_t maximumReceiptBytes = 64 * 1024;
    static constexpr double listingTimeoutSeconds = 2;

    // Nothing is created on disk until a change needs the history folder.
    MemoryDocumentManager(const std::filesystem::path& storage, const std::filesystem::path& home);
    MemoryDocumentManager(const std::filesystem::path& storage, const std::filesystem::path& home, TestHooks hooks);

    MemoryDocumentManager(const MemoryDocumentManager&) = delete;
    MemoryDocumentManager& operator=(const MemoryDocumentManager&) = delete;

    const std::filesystem::path& storage() const { return storage_; }

    // How long apply and restore wait for another window's change to the same history to end
    // before they refuse.
    void setHistoryLockWait(std::chrono::milliseconds wait);

    // A plan that replaces the entry's text with `text` (UTF-8, at most 256 KiB, no NUL).
    std::expected<MemoryEditPlan, MemoryDocumentError> prepare(const MemoryEntry& entry, const std::string& text);

    // A plan that moves the entry's document into the history folder.
    std::expected<MemoryEditPlan, MemoryDocumentError> prepareArchive(const MemoryEntry& entry);

    // Applies the pending plan `id` once (it is gone afterwards, whatever happens) and returns the
    // completed receipt.
    std::expected<MemoryEditReceipt, MemoryDocumentError> apply(const UUID& id);

    // Every receipt, newest first; one damaged receipt makes the history unavailable. While no other
    // window holds the history, the receipt writer's leftover temporary files are taken away.
    std::expected<std::vector<MemoryEditReceipt>, MemoryDocumentError> history();

    // Undoes the change `id` when the document still holds its result and the backup is intact.
    std::expected<void, MemoryDocumentError> restore(const UUID& id);

    // Whether a document at `path` may be changed: inside the home folder, not through a link below
    // it, not in a managed or secret folder nor the read-only Codex store, of an editable format,
    // and (when it must exist) a regular file with one hard link.
    std::expected<void, MemoryDocumentError> writable(std::string_view path, MustExist mustExist) const;

    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static std::string hash(std::string_view text);

private:
    std::expected<void, MemoryDocumentError> safeStorage() const;
    std::expected<FolderLock, MemoryDocumentError> lockHistory() const;
    // Saves the receipt of a change already made: a receipt in place whose folder sync failed is
    // noted as unconfirmed, any other failure says the change was made (or undone) unrecorded.
    std::expected<void, MemoryDocumentError> saveAfterChange(
        const MemoryEditReceipt& receipt, MemoryDocumentError::Kind unrecorded) const;
    std::expected<void, MemoryDocumentError> save(const MemoryEditReceipt& receipt) const;
    std::expected<std::vector<MemoryEditReceipt>, MemoryDocumentError> historyLocked() const;
    std::expected<MemoryEditReceipt, MemoryDocumentError> applyEdit(const MemoryEditPlan& plan,
        MemoryEditReceipt receipt, const std::filesystem::path& backup, const std::string& document) const;
    std::expected<MemoryEditReceipt, MemoryDocumentError> applyArchive(const MemoryEditPlan& plan,
        MemoryEditReceipt receipt, const std::filesystem::path& backup, const std::string& document) const;
    std::expected<void, MemoryDocumentError> restoreEdit(MemoryEditReceipt receipt) const;
    std::expected<void, MemoryDocumentError> restoreArchive(MemoryEditReceipt receipt) const;
    std::expected<SkillDocument, MemoryDocumentError> readDocument(std::string_view path) const;
    std::expected<std::string, MemoryDocumentError> readBackup(const std::filesystem::path& backup) const;
    std::filesystem::path backupPath(const UUID& id) const;

    mutable std::mutex mutex_;
    std::filesystem::path storage_;
    MemoryPaths::HomeForms home_;
    std::map<UUID, MemoryEditPlan> plans_;
    TestHooks hooks_;
    std::chrono::milliseconds lockWait_ = std::chrono::seconds(5);
    // The first write or move of the current apply or restore that happened but whose folder sync
    // failed.
    mutable std::optional<FileWriteError> unconfirmed_;
};

} // namespace ContextCore
