/*
 * Loads attribution receipts once, at construction, into a map keyed by digest, and answers
 * lookups by hashing a skill's current SKILL.md. Loading is strict about form and lenient about
 * content: one receipt that cannot be decoded leaves the store empty, while a decoded receipt that
 * fails acceptance, or a digest of the wrong shape, is just skipped. Lookups read the map without
 * changing it.
 */
#include "ContextCore/Skills/VerifiedSkillSources.h"

#include <set>

#include <nlohmann/json.hpp>

#include "ContextCore/Skills/SkillDocumentReader.h"
#include "ContextCore/Support/ASCIIText.h"
#include "ContextCore/Support/BoundedTextReader.h"
#include "ContextCore/Support/GitHubAddress.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/SupportFolder.h"

namespace ContextCore {

namespace {

using Json = nlohmann::ordered_json;

// Far above any real receipts file; a larger one is not read at all.
constexpr std::int64_t largestReceiptsFile = 8 * 1024 * 1024;

// Either letter case passes; the constructor lower-cases a digest before using it as a key.
bool isDigest(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

// Required text: present and a string. Optional text: absent, null or a string.
bool readText(const Json& object, const char* key, std::string& into)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    into = found->get<std::string>();
    return true;
}

// False means a value of the wrong type. An absent or null key returns true and leaves `into` as
// it was, so the caller passes in an empty optional.
bool readOptionalText(const Json& object, const char* key, std::optional<std::string>& into)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    into = found->get<std::string>();
    return true;
}

std::optional<VerifiedSkillSources::Receipt> decodeReceipt(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    VerifiedSkillSources::Receipt receipt;
    if (!readOptionalText(object, "repository", receipt.repository)
        || !readOptionalText(object, "sourceType", receipt.sourceType)
        || !readText(object, "revision", receipt.revision) || !readText(object, "evidence", receipt.evidence)
        || !readOptionalText(object, "owner", receipt.owner))
        return std::nullopt;
    const auto digests = object.find("digests");
    if (digests == object.end() || !digests->is_array())
        return std::nullopt;
    for (const Json& digest : *digests) {
        if (!digest.is_string())
            return std::nullopt;
        receipt.digests.push_back(digest.get<std::string>());
    }
    return receipt;
}

// Two shapes pass: no sourceType with a GitHub repository address, or sourceType "tool" with a
// non-empty owner and no repository. lookup relies on this when it treats a receipt that is not a
// tool's as having a repository.
bool isAccepted(const VerifiedSkillSources::Receipt& receipt)
{
    if (!receipt.sourceType)
        return receipt.repository && isGitHubRepositoryAddress(*receipt.repository);
    if (*receipt.sourceType == "tool")
        return !receipt.repository && receipt.owner && !receipt.owner->empty();
    return false;
}

} // namespace

std::filesystem::path VerifiedSkillSources::defaultLocation(
    const std::filesystem::path& home, const std::optional<std::string>& xdgDataHome)
{
    return supportFolder(home, xdgDataHome) / "skill-source-receipts.json";
}

VerifiedSkillSources::VerifiedSkillSources(const std::filesystem::path& file)
{
    const auto text = BoundedTextReader::read(file, largestReceiptsFile);
    if (!text)
        return;
    // With exceptions turned off, a syntax error comes back as a discarded value instead of being
    // thrown.
    const Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return;
    const auto schema = json.find("schema");
    const auto sources = json.find("sources");
    if (schema == json.end() || !schema->is_number_integer() || sources == json.end() || !sources->is_array())
        return;

    // Decoding fills a local list first, so a malformed last element still leaves byDigest_ empty.
    std::vector<Receipt> receipts;
    for (const Json& element : *sources) {
        auto receipt = decodeReceipt(element);
        if (!receipt)
            return; // one malformed receipt makes the whole file unusable
        receipts.push_back(std::move(*receipt));
    }
    if (schema->get<std::int64_t>() != 1)
        return;

    // Remembers withdrawn digests. Without it, a third claim on a digest would find no entry in
    // the map and be stored as if it were the sole one. A digest listed twice in one receipt is
    // withdrawn too.
    std::set<std::string> conflicting;
    for (const auto& receipt : receipts) {
        if (!isAccepted(receipt))
            continue;
        for (const auto& digest : receipt.digests) {
            if (!isDigest(digest))
                continue;
            const std::string key = ASCIIText::lowercased(digest);
            if (conflicting.contains(key))
                continue;
            if (byDigest_.erase(key) > 0) {
                conflicting.insert(key);
                continue;
            }
            byDigest_.emplace(key, receipt);
        }
    }
}

std::optional<ExternalSkillSourceEvidence> VerifiedSkillSources::lookup(const std::string& skillPath) const
{
    if (byDigest_.empty())
        return std::nullopt;
    // The path may name the skill's folder or the document itself: a resolved "/skills/a" becomes
    // "/skills/a/SKILL.md".
    std::string file = resolvingSymlinks(skillPath);
    if (lastPathComponent(file) != "SKILL.md")
        file = appendingPathComponent(file, "SKILL.md");

    // Bounded and never through a link: a SKILL.md too large to read whole matches nothing.
    const auto document = SkillDocumentReader::read(file, SkillDocumentReader::maximumBytes);
    if (!document || document->truncated)
        return std::nullopt;
    // The keys are lower-case, so a match depends on sha256Hex giving lower-case digits.
    const auto found = byDigest_.find(sha256Hex(document->text));
    if (found == byDigest_.end())
        return std::nullopt;

    const Receipt& receipt = found->second;
    const bool isTool = receipt.sourceType == "tool";
    return ExternalSkillSourceEvidence {
        isTool ? ExternalSkillSourceEvidence::Kind::tool : ExternalSkillSourceEvidence::Kind::verified,
        isTool ? std::nullopt : receipt.repository,
        receipt.owner.value_or("Verified GitHub source"),
        "Compared with " + receipt.revision + ": " + receipt.evidence
            + ". Source attribution; updates remain with the installer or owning app.",
    };
}

} // namespace ContextCore
