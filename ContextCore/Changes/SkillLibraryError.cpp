/*
 * Builds the library's error values and turns them into sentences for people. Each factory sets
 * the kind and the fields that belong to it and leaves the others at their defaults;
 * errorDescription then switches on the kind to choose the field to read, so the two must stay in
 * step.
 */
#include "ContextCore/Changes/SkillLibraryError.h"

#include <system_error>

namespace ContextCore {

SkillLibraryError SkillLibraryError::refused(std::string message)
{
    // changeInPlace stays false in every factory; code that needs it must set it on the returned
    // value.
    SkillLibraryError error;
    error.kind = Kind::refused;
    error.refusal = SkillManagementError {std::move(message)};
    return error;
}

SkillLibraryError SkillLibraryError::unreadableDocument(SkillDocumentReadError document)
{
    SkillLibraryError error;
    error.kind = Kind::documentUnreadable;
    error.document = document;
    return error;
}

SkillLibraryError SkillLibraryError::fileSystem(int systemError, std::filesystem::path path)
{
    SkillLibraryError error;
    error.kind = Kind::fileSystem;
    // errno is taken as a value, so callers must pass it before another call can overwrite it.
    error.systemError = systemError;
    error.path = std::move(path);
    return error;
}

SkillLibraryError SkillLibraryError::changed(std::filesystem::path path)
{
    // No system error is stored, since a change can be found by comparison without any call
    // failing.
    SkillLibraryError error;
    error.kind = Kind::changedDuringRead;
    error.path = std::move(path);
    return error;
}

SkillLibraryError SkillLibraryError::writeFailed(FileWriteError write)
{
    SkillLibraryError error;
    error.kind = Kind::fileWrite;
    error.write = std::move(write);
    return error;
}

SkillLibraryError SkillLibraryError::encodingFailed(JsonEncodingError encoding)
{
    SkillLibraryError error;
    error.kind = Kind::receiptEncoding;
    error.encoding = std::move(encoding);
    return error;
}

std::string errorDescription(const SkillLibraryError& error)
{
    switch (error.kind) {
    case SkillLibraryError::Kind::refused:
        return error.refusal.message;
    case SkillLibraryError::Kind::documentUnreadable:
        return std::string(errorDescription(error.document));
    case SkillLibraryError::Kind::fileSystem:
        // The system category supplies the text for the errno value, as in "Could not access" with
        // the path, then "No such file or directory" for ENOENT.
        return "Could not access " + error.path.string() + ": "
            + std::error_code(error.systemError, std::system_category()).message() + ".";
    case SkillLibraryError::Kind::changedDuringRead:
        return error.path.string() + " changed while it was being read. Try again.";
    case SkillLibraryError::Kind::fileWrite:
        return errorDescription(error.write);
    case SkillLibraryError::Kind::receiptEncoding:
        return "The change receipt could not be written: " + errorDescription(error.encoding);
    }
    // Reached only when kind holds none of the listed values.
    return error.refusal.message;
}

} // namespace ContextCore
