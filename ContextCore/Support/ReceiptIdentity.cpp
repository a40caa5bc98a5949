/*
 * Turns a parsed receipt into a typed identifier and instant, stopping at the first failure, and
 * words such failures as sentences.
 */
#include "ContextCore/Support/ReceiptIdentity.h"

namespace ContextCore {

std::string errorDescription(const ReceiptDecodingError& error)
{
    switch (error.kind) {
    case ReceiptDecodingError::Kind::json:
        return errorDescription(error.json);
    case ReceiptDecodingError::Kind::invalidIdentifier:
        return "The receipt's identifier is not a UUID.";
    case ReceiptDecodingError::Kind::invalidDate:
        return "The receipt's date is not a valid time.";
    }
    // Reached only when kind holds a value outside the enumeration, since every enumerator returns
    // above.
    return "The receipt could not be read.";
}

std::expected<ReceiptIdentity, ReceiptDecodingError> decodeReceiptIdentity(const StrictJson& receipt)
{
    using Error = ReceiptDecodingError;
    const auto id = receipt["id"].string();
    if (!id)
        return std::unexpected(Error {Error::Kind::json, id.error()});
    // Both keys are read before either value is converted, so a receipt with a malformed id and no
    // date reports the json error for the date, not invalidIdentifier.
    const auto date = receipt["date"].number();
    if (!date)
        return std::unexpected(Error {Error::Kind::json, date.error()});
    const auto uuid = UUID::parse(*id);
    if (!uuid)
        return std::unexpected(Error {Error::Kind::invalidIdentifier, {}});
    const auto instant = instantFromReferenceDateSeconds(*date);
    if (!instant)
        return std::unexpected(Error {Error::Kind::invalidDate, {}});
    return ReceiptIdentity {*uuid, *instant};
}

} // namespace ContextCore
