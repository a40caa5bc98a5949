#pragma once

#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/SkillDocumentReadError.h"

#include <string>

namespace ContextCore {

// Why the memory document manager refused or failed. The refusals carry the manager's own
// sentences; the failures of the reader and the file system carry theirs.
struct MemoryDocumentError {
    enum class Kind {
        notEditable, // prepare: the entry is not editable
        incompleteDocument, // prepare: truncated document, new text too long, with NUL or not UTF-8
        noChanges, // prepare: the new text is the current text
        archiveUnavailable, // prepareArchive: the entry is not editable
        oversizedArchive, // prepareArchive: the document is truncated
        previewExpired, // apply: no pending plan with this id
        changedSincePreview, // apply: the document is not what the preview saw
        saveVerificationFailed, // apply: the written document does not read back as planned
        linkedReceipt, // history: a receipt is a link
        receiptUnavailable, // restore: no such receipt, or already restored
        changeNotMade, // restore of a change that stopped before it touched the document
        changedAfterEdit, // restore of an edit: the document no longer holds the edit's result
        linkedBackup, // restore of an edit: the backup is a link
        backupIntegrityFailed, // restore: the backup is not the text the receipt names
        originalOccupied, // restore of an archive: something is at, or links to, the location
        locationUnavailable, // writable: linked, managed or outside the home folder
        noEditingAdapter, // writable: not an instruction, rule or Claude project memory document
        notIndependent, // writable: not a regular file, or more than one hard link
        linkedHistory, // the history folder is reached through a link
        documentUnreadable, // the document reader failed: `readError`
        writeFailed, // writing, moving or making a folder failed: `writeError`
        attributesUnavailable, // a status call failed: `systemError` on `path`
        listingFailed, // the history folder could not be listed: `detail` is the listing's sentence
        receiptDamaged, // a receipt at `path` could not be read or decoded
        backupUnreadable, // the backup at `path` could not be read
        receiptNotEncodable, // the document's path is not UTF-8, so no receipt can name it
        historyBusy, // another window holds the history's lock
        alreadyUndone, // restore: a restore stopped after its undo; the receipt is now marked
        madeUnconfirmed, // apply: the change is made, but a folder sync after it failed
        undoneUnconfirmed, // restore: the change is undone, but a folder sync after it failed
        madeUnrecorded, // apply: the change is made, but its completed receipt failed: `writeError`
        undoneUnrecorded, // restore: the change is undone, but its receipt failed: `writeError`
    };

    Kind kind = Kind::notEditable;
    SkillDocumentReadError readError = SkillDocumentReadError::unreadable;
    FileWriteError writeError {};
    int systemError = 0;
    std::string path;
    std::string detail;

    friend bool operator==(const MemoryDocumentError&, const MemoryDocumentError&) = default;
};

std::string errorDescription(const MemoryDocumentError& error);

// The change was made (or, for a restore, undone) all the same: only confirming it on disk or
// recording it in History failed, so what a screen shows must be read again.
bool changeInPlace(const MemoryDocumentError& error);

} // namespace ContextCore
