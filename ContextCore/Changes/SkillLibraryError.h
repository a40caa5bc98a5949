#pragma once

#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/SkillDocumentReadError.h"
#include "ContextCore/Support/SkillManagementError.h"
#include "ContextCore/Support/StrictJson.h"

#include <expected>
#include <filesystem>
#include <string>

namespace ContextCore {

// Why the skill library manager refused or could not do something. Its own refusals carry their
// sentence as a SkillManagementError; what the file system or the document reader said is passed
// on in its own terms.
struct SkillLibraryError {
    enum class Kind {
        refused, // one of the manager's sentences, in `refusal`
        documentUnreadable, // the document reader's failure, in `document`
        fileSystem, // a file-system call failed on `path`; `systemError` holds errno
        changedDuringRead, // the file at `path` was replaced or grew while it was read
        fileWrite, // writing a file failed, in `write`
        receiptEncoding, // the receipt could not be written as JSON, in `encoding`
    };

    Kind kind = Kind::refused;
    SkillManagementError refusal;
    SkillDocumentReadError document = SkillDocumentReadError::unreadable;
    int systemError = 0;
    std::filesystem::path path;
    FileWriteError write;
    JsonEncodingError encoding;
    // The change was made (or, for a restore, undone) all the same: only confirming it on disk or
    // recording it in History failed, so what a screen shows must be read again.
    bool changeInPlace = false;

    static SkillLibraryError refused(std::string message);
    static SkillLibraryError unreadableDocument(SkillDocumentReadError error);
    static SkillLibraryError fileSystem(int systemError, std::filesystem::path path);
    static SkillLibraryError changed(std::filesystem::path path);
    static SkillLibraryError writeFailed(FileWriteError error);
    static SkillLibraryError encodingFailed(JsonEncodingError error);

    friend bool operator==(const SkillLibraryError&, const SkillLibraryError&) = default;
};

// The sentence people see: a refusal's own sentence unchanged, else the underlying failure's.
std::string errorDescription(const SkillLibraryError& error);

// What the skill library's operations and their building blocks return.
template <class T> using SkillLibraryResult = std::expected<T, SkillLibraryError>;

} // namespace ContextCore
