#pragma once

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/Support/UUID.h"

#include <expected>
#include <string>

namespace ContextCore {

// Why a stored change receipt could not be read back.
struct ReceiptDecodingError {
    enum class Kind {
        json, // not JSON, or a key missing or of the wrong type: `json` says which
        invalidIdentifier, // "id" is not a UUID
        invalidDate, // "date" is not a usable number of seconds
    };

    Kind kind = Kind::json;
    JsonDecodingError json;

    friend bool operator==(const ReceiptDecodingError&, const ReceiptDecodingError&) = default;
};

std::string errorDescription(const ReceiptDecodingError& error);

// The two keys every receipt carries: "id", a UUID, and "date", seconds since 2001-01-01T00:00:00Z.
struct ReceiptIdentity {
    UUID id;
    Instant date {};

    friend bool operator==(const ReceiptIdentity&, const ReceiptIdentity&) = default;
};

std::expected<ReceiptIdentity, ReceiptDecodingError> decodeReceiptIdentity(const StrictJson& receipt);

} // namespace ContextCore
