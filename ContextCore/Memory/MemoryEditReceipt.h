#pragma once

#include "ContextCore/Support/ReceiptIdentity.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// The record of one memory change, stored as <UUID>.json in the history folder.
struct MemoryEditReceipt {
    UUID id;
    std::string path; // the document's path as the entry gave it
    Instant date {};
    std::string beforeHash; // SHA-256 of the text before, 64 lower-case hexadecimal digits
    std::string afterHash; // of the text after; of the empty text for an archive
    bool completed = false;
    bool restored = false;
    std::optional<bool> archived; // absent in old receipts, which are edits

    bool isArchive() const { return archived.value_or(false); }

    friend bool operator==(const MemoryEditReceipt&, const MemoryEditReceipt&) = default;
};

using MemoryEditReceiptDecodingError = ReceiptDecodingError;

// Compact JSON with the keys id, path, date, beforeHash, afterHash, completed, restored and, when
// present, archived, in that order; the date in seconds since 2001-01-01T00:00:00Z. Fails only when
// the path is not UTF-8, which JSON cannot hold.
std::expected<std::string, JsonEncodingError> encodeReceipt(const MemoryEditReceipt& receipt);

// Every key but "archived" is required; unknown keys are ignored.
std::expected<MemoryEditReceipt, MemoryEditReceiptDecodingError> decodeReceipt(std::string_view text);

} // namespace ContextCore
