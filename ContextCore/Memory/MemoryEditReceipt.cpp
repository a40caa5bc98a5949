/*
 * Writes a change receipt as JSON and reads it back. The two functions are tied together only by
 * their key names, so a key renamed in one must be renamed in the other. Decoding stops at the
 * first field that fails, and a receipt is built only once every field has been read.
 */
#include "ContextCore/Memory/MemoryEditReceipt.h"

namespace ContextCore {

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
    // An unset flag is left out, not written as false, so an old receipt without the key stays
    // that way when saved again.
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

    // When several fields are bad, the order of these reads decides the reported error: path
    // first, id and date last.
    const auto path = (*root)["path"].string();
    if (!path)
        return jsonFailure(path.error());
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
    // `!archived` tests for a decoding error; an absent key and a stored false both pass.
    const auto archived = (*root)["archived"].optionalBoolean();
    if (!archived)
        return jsonFailure(archived.error());
    const auto identity = decodeReceiptIdentity(*root);
    if (!identity)
        return std::unexpected(identity.error());

    return MemoryEditReceipt {
        .id = identity->id,
        .path = *path,
        .date = identity->date,
        .beforeHash = *beforeHash,
        .afterHash = *afterHash,
        .completed = *completed,
        .restored = *restored,
        .archived = *archived,
    };
}

} // namespace ContextCore
