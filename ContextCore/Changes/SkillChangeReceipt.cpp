/*
 * Converts a change receipt to JSON text and back, and names its file after its id. Writing leaves
 * out absent optional fields and reading takes the same fields as optional, so both sides must use
 * the same keys. Reading stops at the first failure and returns that error, so a caller gets a
 * complete receipt or none.
 */
#include "ContextCore/Changes/SkillChangeReceipt.h"

namespace ContextCore {

namespace {

using Json = nlohmann::ordered_json;

JsonDecodingError wrongType(std::string path, JsonType expected, JsonType found)
{
    return JsonDecodingError {JsonDecodingError::Kind::wrongType, std::move(path), expected, found, 0};
}

} // namespace

std::string SkillChangeReceipt::fileName() const
{
    return id.uuidString() + ".json";
}

std::expected<std::string, JsonEncodingError> SkillChangeReceipt::encoded() const
{
    // ordered_json keeps insertion order, so the order of the statements below is the order of the
    // keys handed to the writer.
    Json object = Json::object();
    // An absent value adds no key at all, rather than a null.
    const auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            object[key] = *value;
    };
    object["id"] = id.uuidString();
    object["title"] = title;
    object["destination"] = destination;
    // Stored as a number of seconds, which decode turns back with instantFromReferenceDateSeconds;
    // both calls must keep the same reference point.
    object["date"] = referenceDateSeconds(date);
    put("backupPath", backupPath);
    put("resultingFingerprint", resultingFingerprint);
    object["kind"] = kind;
    object["restored"] = restored;
    object["completed"] = completed;
    put("sourcePath", sourcePath);
    put("sourceFingerprint", sourceFingerprint);
    put("resultingFolderFingerprint", resultingFolderFingerprint);
    return StrictJson::dump(object);
}

std::expected<SkillChangeReceipt, JsonDecodingError> SkillChangeReceipt::decode(std::string_view text)
{
    const auto document = StrictJson::parse(text);
    if (!document)
        return std::unexpected(document.error());
    const auto root = StrictJson(*document).object();
    if (!root)
        return std::unexpected(root.error());

    SkillChangeReceipt receipt;
    const auto idText = (*root)["id"].string();
    if (!idText)
        return std::unexpected(idText.error());
    const auto id = UUID::parse(*idText);
    // The value is a string but not a UUID, so expected and found are both string, and the path
    // "id" names the field at fault.
    if (!id)
        return std::unexpected(wrongType("id", JsonType::string, JsonType::string));
    receipt.id = *id;

    // These three helpers return the error, or nothing on success, so a set result in the tests
    // below means failure. The target field is written only after its read succeeded.
    const auto required = [&](const char* key, std::string& into) -> std::optional<JsonDecodingError> {
        auto value = (*root)[key].string();
        if (!value)
            return value.error();
        into = std::move(*value);
        return std::nullopt;
    };
    const auto optional = [&](const char* key, std::optional<std::string>& into) -> std::optional<JsonDecodingError> {
        auto value = (*root)[key].optionalString();
        if (!value)
            return value.error();
        into = std::move(*value);
        return std::nullopt;
    };
    const auto flag = [&](const char* key, bool& into) -> std::optional<JsonDecodingError> {
        const auto value = (*root)[key].boolean();
        if (!value)
            return value.error();
        into = *value;
        return std::nullopt;
    };

    if (auto error = required("title", receipt.title))
        return std::unexpected(*error);
    if (auto error = required("destination", receipt.destination))
        return std::unexpected(*error);
    const auto seconds = (*root)["date"].number();
    if (!seconds)
        return std::unexpected(seconds.error());
    // A well-formed number may still give no instant; that is reported as out of range, not as a
    // wrong type.
    const auto date = instantFromReferenceDateSeconds(*seconds);
    if (!date)
        return std::unexpected(JsonDecodingError {
            JsonDecodingError::Kind::outOfRange, "date", JsonType::number, JsonType::floatingPoint, 0});
    receipt.date = *date;
    if (auto error = optional("backupPath", receipt.backupPath))
        return std::unexpected(*error);
    if (auto error = optional("resultingFingerprint", receipt.resultingFingerprint))
        return std::unexpected(*error);
    // Taken as free text: a kind that is no operation of SkillChangePlan is accepted here.
    if (auto error = required("kind", receipt.kind))
        return std::unexpected(*error);
    if (auto error = flag("restored", receipt.restored))
        return std::unexpected(*error);
    if (auto error = flag("completed", receipt.completed))
        return std::unexpected(*error);
    if (auto error = optional("sourcePath", receipt.sourcePath))
        return std::unexpected(*error);
    if (auto error = optional("sourceFingerprint", receipt.sourceFingerprint))
        return std::unexpected(*error);
    if (auto error = optional("resultingFolderFingerprint", receipt.resultingFolderFingerprint))
        return std::unexpected(*error);
    return receipt;
}

} // namespace ContextCore
