/*
 * Turns a memory document error into a sentence for display, and answers whether the change went
 * through despite the error. The kind alone picks the sentence, and the other fields of the error
 * matter only to the kinds that read them. Both functions depend on nothing but their argument, so
 * they can be called in any order.
 */
#include "ContextCore/Memory/MemoryDocumentError.h"

#include "ContextCore/Support/PathUtilities.h"

#include <system_error>

#include <fmt/format.h>

namespace ContextCore {

// The switch has a case for each kind and no default, so the general sentence after it is reached
// only by a value outside the enumeration. A new kind without a case here would get that sentence
// too.
std::string errorDescription(const MemoryDocumentError& error)
{
    using Kind = MemoryDocumentError::Kind;
    switch (error.kind) {
    case Kind::notEditable:
        return "This source is managed by its agent or linked. Edit its owner instead.";
    case Kind::incompleteDocument:
        return "Only complete UTF-8 documents up to 256 KiB can be edited.";
    case Kind::noChanges:
        return "There are no changes to save.";
    case Kind::archiveUnavailable:
        return "This source is managed or linked. Archive is unavailable.";
    case Kind::oversizedArchive:
        return "An oversized document cannot be archived through this preview.";
    case Kind::previewExpired:
        return "Preview expired. Review the changes again.";
    case Kind::changedSincePreview:
        return "The file changed since preview. Reopen it before saving.";
    case Kind::saveVerificationFailed:
        return "Save verification failed. The backup is retained in History.";
    case Kind::linkedReceipt:
        return "Linked history receipt rejected.";
    case Kind::receiptUnavailable:
        return "Recovery receipt unavailable.";
    case Kind::changeNotMade:
        return "This change was not carried out. The document is as it was, so there is nothing to restore.";
    case Kind::changedAfterEdit:
        return "The document changed after this edit. Restore would overwrite newer work.";
    case Kind::linkedBackup:
        return "Linked backup rejected.";
    case Kind::backupIntegrityFailed:
        return "Backup integrity check failed.";
    case Kind::originalOccupied:
        return "The original location is occupied or linked. Restore will not overwrite it.";
    case Kind::locationUnavailable:
        return "This location is linked, managed or outside your home. Changes are unavailable here.";
    case Kind::noEditingAdapter:
        return "This document format has no supported editing adapter.";
    case Kind::notIndependent:
        return "Only independent regular documents can be edited.";
    case Kind::linkedHistory:
        return "Linked history location rejected.";
    // The argument's type selects the reader's own overload, so this does not call itself. The
    // same holds for the writeError cases below.
    case Kind::documentUnreadable:
        return std::string(errorDescription(error.readError));
    case Kind::writeFailed:
        return errorDescription(error.writeError);
    case Kind::attributesUnavailable:
        // Zero means no system error was recorded, and the reason is then left out. With ENOENT
        // and a path ending in "/AGENTS.md", the sentence names just “AGENTS.md” and adds the
        // system's text for ENOENT.
        if (error.systemError != 0)
            return fmt::format("“{}” couldn't be examined: {}.", lastPathComponent(error.path),
                std::generic_category().message(error.systemError));
        return fmt::format("“{}” couldn't be examined.", lastPathComponent(error.path));
    case Kind::listingFailed:
        return error.detail;
    // Only the file name is shown. The decoder's reason, when there is one, stays in the detail
    // field for callers that want it.
    case Kind::receiptDamaged:
        return fmt::format("The change history could not be read: the receipt “{}” is damaged or unreadable.",
            lastPathComponent(error.path));
    case Kind::backupUnreadable:
        return fmt::format("The backup “{}” could not be read.", lastPathComponent(error.path));
    case Kind::receiptNotEncodable:
        return "The change could not be recorded because the document's path is not valid UTF-8.";
    case Kind::historyBusy:
        return "Another Ferrowind window is changing this history. Try again when it has finished.";
    case Kind::alreadyUndone:
        return "This change was already undone.";
    case Kind::madeUnconfirmed:
        return "The change was made, but the disk did not confirm it was saved.";
    case Kind::undoneUnconfirmed:
        return "The change was undone, but the disk did not confirm it was saved.";
    case Kind::madeUnrecorded:
        return "The change was made, but History could not record it: " + errorDescription(error.writeError);
    case Kind::undoneUnrecorded:
        return "The change was undone, but History could not record it: " + errorDescription(error.writeError);
    }
    return "The memory document could not be changed.";
}

// Goes by kind alone: a writeFailed error answers false even if its writeError says inPlace. A new
// kind that reports a change already carried out must be added here, or screens would keep showing
// the old text.
bool changeInPlace(const MemoryDocumentError& error)
{
    using Kind = MemoryDocumentError::Kind;
    return error.kind == Kind::madeUnconfirmed || error.kind == Kind::undoneUnconfirmed
        || error.kind == Kind::madeUnrecorded || error.kind == Kind::undoneUnrecorded;
}

} // namespace ContextCore
