/*
 * Turns the record of a plugin action into one JSON object and back. Decoding stops at the first
 * failure, so a caller gets either a whole receipt or an error.
 */
#include "ContextCore/Plugins/PluginActionReceipt.h"

namespace ContextCore {

std::expected<std::string, JsonEncodingError> encodeReceipt(const PluginActionReceipt& receipt)
{
    // ordered_json keeps insertion order, so the sequence of these assignments is the key order in
    // the stored text; a plain nlohmann::json would sort the keys.
    nlohmann::ordered_json json;
    json["id"] = receipt.id.uuidString();
    json["pluginKey"] = receipt.pluginKey;
    json["owner"] = receipt.owner;
    json["action"] = receipt.action;
    json["scope"] = receipt.scope;
    json["workingDirectory"] = receipt.workingDirectory;
    json["date"] = referenceDateSeconds(receipt.date);
    json["status"] = receipt.status;
    return StrictJson::dump(json);
}

std::expected<PluginActionReceipt, PluginActionReceiptDecodingError> decodePluginActionReceipt(std::string_view text)
{
    using Error = PluginActionReceiptDecodingError;
    const auto jsonFailure = [](JsonDecodingError json) { return std::unexpected(Error {Error::Kind::json, json}); };

    const auto document = StrictJson::parse(text);
    if (!document)
        return jsonFailure(document.error());
    const auto root = StrictJson(*document).object();
    if (!root)
        return jsonFailure(root.error());

    PluginActionReceipt receipt;
    // Ties each key to the member it fills. The text is taken as it stands: an unknown owner or
    // action is not refused here.
    for (const auto& [key, field] : {
             std::pair {"pluginKey", &receipt.pluginKey},
             std::pair {"owner", &receipt.owner},
             std::pair {"action", &receipt.action},
             std::pair {"scope", &receipt.scope},
             std::pair {"workingDirectory", &receipt.workingDirectory},
             std::pair {"status", &receipt.status},
         }) {
        auto value = (*root)[key].string();
        if (!value)
            return jsonFailure(value.error());
        *field = std::move(*value);
    }
    // Runs after the text fields, so a receipt with both a bad scope and a bad id reports the
    // scope.
    const auto identity = decodeReceiptIdentity(*root);
    if (!identity)
        return std::unexpected(identity.error());
    receipt.id = identity->id;
    receipt.date = identity->date;
    return receipt;
}

} // namespace ContextCore
