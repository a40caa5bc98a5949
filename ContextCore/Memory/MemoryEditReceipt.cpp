#include "ContextCore/Memory/MemoryEditReceipt.h"

#include <fmt/format.h>

namespace ContextCore {

std::string errorDescription(const MemoryEditReceiptDecodingError& error)
{
    switch (error.kind) {
    case MemoryEditReceiptDecodingError::Kind::json:
        return errorDescription(error.json);
    case MemoryEditReceiptDecodingError::Kind::invalidIdentifier:
        return "The receipt's identifier is not a UUID.";
    case MemoryEditReceiptDecodingError::Kind::invalidDate:
        return "The receipt's date is not a valid time.";
    }
    return "The receipt could not be read.";
}

std::expected<std::string, JsonEncodingError> encodeReceipt(const MemoryEditReceipt& receipt)
{
    nlohmann::ordered_json json;
    json["id"] = receipt.id.uuidString();
    json["path"] = receipt.path;
    json["date"] = referenceDateSeconds(receipt.date);
    json["beforeHash"] = receipt.beforeHash;
    json["afterHash"] = receipt.afterHash;
    json["completed"] = receipt.completed;
    json["restored"] = receipt.restored;
    if (receipt.archived)
        json["archived"] = *receipt.archived;
    return StrictJson::dump(json);
}

std::expected<MemoryEditReceipt, MemoryEditReceiptDecodingError> decodeReceipt(std::string_view text)
{
    using Error = MemoryEditReceiptDecodingError;
    const auto jsonFailure = [](JsonDecodingError json) { return std::unexpected(Error {Error::Kind::json, json}); };

    const auto document = StrictJson::parse(text);
    if (!document)
        return jsonFailure(document.error());
    const auto root = StrictJson(*document).object();
    if (!root)
        return jsonFailure(root.error());

    const auto id = (*root)["id"].string();
    if (!id)
        return jsonFailure(id.error());
    const auto path = (*root)["path"].string();
    if (!path)
        return jsonFailure(path.error());
    const auto date = (*root)["date"].number();
    if (!date)
        return jsonFailure(date.error());
    const auto beforeHash = (*root)["beforeHash"].string();
    if (!beforeHash)
        return jsonFailure(beforeHash.error());
    const auto afterHash = (*root)["afterHash"].string();
    if (!afterHash)
        return jsonFailure(afterHash.error());
    const auto completed = (*root)["completed"].boolean();
    if (!completed)
        return jsonFailure(completed.error());
    const auto restored = (*root)["restored"].boolean();
    if (!restored)
        return jsonFailure(restored.error());
    const auto archived = (*root)["archived"].optionalBoolean();
    if (!archived)
        return jsonFailure(archived.error());

    const auto uuid = UUID::parse(*id);
    if (!uuid)
        return std::unexpected(Error {Error::Kind::invalidIdentifier, {}});
    const auto instant = instantFromReferenceDateSeconds(*date);
    if (!instant)
        return std::unexpected(Error {Error::Kind::invalidDate, {}});

    return MemoryEditReceipt {
        .id = *uuid,
        .path = *path,
        .date = *instant,
        .beforeHash = *beforeHash,
        .afterHash = *afterHash,
        .completed = *completed,
        .restored = *restored,
        .archived = *archived,
    };
}

} // namespace ContextCore
