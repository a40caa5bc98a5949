/*
 * Names the ways reading a document can fail and maps each to a fixed sentence at no runtime cost.
 * The sentences are string literals, so the returned view stays valid for the whole program and
 * needs no owner.
 */
#pragma once

#include <string_view>

namespace ContextCore {

// Why a document could not be read. The case order is fixed; each case shows one sentence.
enum class SkillDocumentReadError {
    unsupportedFile,
    symlink,
    notRegularFile,
    changedDuringRead,
    binary,
    invalidUTF8,
    unreadable,
    tooLarge,
    permissionDenied,
};

// The user-facing sentence of a read failure.
constexpr std::string_view errorDescription(SkillDocumentReadError error)
{
    // Each case returns and there is no default, so compilers that check enum switches can warn
    // when a new case has no sentence.
    switch (error) {
    case SkillDocumentReadError::unsupportedFile:
        return "This file type is not available in the text viewer.";
    case SkillDocumentReadError::symlink:
        return "The file or one of its parent folders is a symbolic link.";
    case SkillDocumentReadError::notRegularFile:
        return "This item is not a regular text file.";
    case SkillDocumentReadError::changedDuringRead:
        return "The file changed while it was being read. Try again.";
    case SkillDocumentReadError::binary:
        return "This file contains binary data and cannot be shown as text.";
    case SkillDocumentReadError::invalidUTF8:
        return "This file is not valid UTF-8 text.";
    case SkillDocumentReadError::unreadable:
        return "The file could not be read. It may have moved or become unavailable.";
    case SkillDocumentReadError::tooLarge:
        return "The file is larger than the bound it is read within.";
    case SkillDocumentReadError::permissionDenied:
        return "You do not have permission to read this file.";
    }
    // Reached only by a value outside the enum, for example from a cast; it gets the same sentence
    // as unreadable.
    return "The file could not be read. It may have moved or become unavailable.";
}

} // namespace ContextCore
