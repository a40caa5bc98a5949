/*
 * Turns a snapshot into one JSON document and back, and keeps that document in a single file.
 * Saving makes the folder, encodes, then replaces the file; loading opens the file, checks its
 * type and size, then decodes. Decoding is all or nothing: one bad field anywhere gives no
 * snapshot, so a caller never sees a partly filled one. The field names and the date form are
 * written out separately in the encoding and decoding halves, so a change to one needs the same
 * change in the other.
 */
#include "ContextCore/Analysis/SkillActivitySnapshotStore.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/SupportFolder.h"

#include <sys/stat.h>

namespace ContextCore {

namespace {

using Json = StrictJson::Json;

// Empty when the value is not text; which texts name a value of E is left to fromString.
template <class E> std::optional<E> rawValue(const StrictJson& place)
{
    auto text = place.string();
    if (!text)
        return std::nullopt;
    return fromString<E>(*text);
}

// Only the exact stored form "2025-03-10T12:00:00Z": no fraction, no offset.
std::optional<Instant> storedDate(const StrictJson& place)
{
    auto text = place.string();
    // The size is tested first, which keeps the two index reads in range.
    // "2025-03-10T12:00:00+00:00" has 25 characters and stops here; whether the digits form a real
    // date is left to parseISO8601.
    if (!text || text->size() != 20 || (*text)[10] != 'T' || (*text)[19] != 'Z')
        return std::nullopt;
    auto instant = parseISO8601(*text);
    if (!instant)
        return std::nullopt;
    return *instant;
}

// Reads every field first and tests them together, so nothing is moved into the observation unless
// all of them are usable.
std::optional<SkillActivityObservation> decodeObservation(const StrictJson& place)
{
    SkillActivityObservation observation;
    auto name = place["name"].string();
    auto runtime = rawValue<AgentRuntime>(place["runtime"]);
    auto evidence = rawValue<SkillActivityEvidence>(place["evidence"]);
    auto session = place["session"].string();
    auto day = place["day"].string();
    // Two optionals are nested here: the outer one is empty when the value cannot be accepted, the
    // inner one when there is no project. Only the outer one is tested below, so an observation
    // without a project still decodes.
    auto project = place["project"].optionalString();
    auto skillPath = place["skillPath"].optionalString();
    auto failed = place["failed"].boolean();
    if (!name || !runtime || !evidence || !session || !day || !project || !skillPath || !failed)
        return std::nullopt;
    observation.name = std::move(*name);
    observation.runtime = *runtime;
    observation.evidence = *evidence;
    observation.session = std::move(*session);
    observation.day = std::move(*day);
    observation.project = std::move(*project);
    observation.skillPath = std::move(*skillPath);
    observation.failed = *failed;
    return observation;
}

std::optional<SkillActivityCoverage> decodeCoverage(const StrictJson& place)
{
    SkillActivityCoverage coverage;
    auto runtime = rawValue<AgentRuntime>(place["runtime"]);
    auto files = place["files"].int64();
    auto partial = place["partial"].boolean();
    auto note = place["note"].string();
    auto skipped = place["skippedRecords"].int64();
    auto unreadable = place["unreadableFiles"].int64();
    auto firstDay = place["firstDay"].optionalString();
    auto lastDay = place["lastDay"].optionalString();
    // Tests whether each value could be read, not the value itself: a count of 0 and a partial of
    // false pass.
    if (!runtime || !files || !partial || !note || !skipped || !unreadable || !firstDay || !lastDay)
        return std::nullopt;
    coverage.runtime = *runtime;
    coverage.files = *files;
    coverage.partial = *partial;
    coverage.note = std::move(*note);
    coverage.skippedRecords = *skipped;
    coverage.unreadableFiles = *unreadable;
    coverage.firstDay = std::move(*firstDay);
    coverage.lastDay = std::move(*lastDay);
    return coverage;
}

} // namespace

std::string errorDescription(const SkillActivityStoreError& error)
{
    // A carried error describes itself and wins over the kind, whose own texts serve only when
    // neither underlying error is set.
    if (error.fileError)
        return errorDescription(*error.fileError);
    if (error.encodingError)
        return errorDescription(*error.encodingError);
    switch (error.kind) {
    case SkillActivityStoreError::Kind::folderFailed:
        return "The folder for the skill activity file could not be created.";
    case SkillActivityStoreError::Kind::encodingFailed:
        return "The skill activity could not be encoded.";
    case SkillActivityStoreError::Kind::writeFailed:
        // Shares the return after the switch, which also covers a kind outside the listed ones.
        break;
    }
    return "The skill activity file could not be written.";
}

// The home folder is looked up only when no directory is given.
SkillActivitySnapshotStore::SkillActivitySnapshotStore(std::optional<std::filesystem::path> directory)
    : fileURL_((directory ? *directory : supportFolder(currentHomeFolder())) / fileName)
{
}

// Builds the whole document before dumping it; the dump is the one step that reports an error.
std::expected<std::string, JsonEncodingError> SkillActivitySnapshotStore::encode(const SkillActivitySnapshot& snapshot)
{
    Json observations = Json::array();
    for (const auto& item : snapshot.observations) {
        Json object = Json::object();
        object["name"] = item.name;
        object["runtime"] = toString(item.runtime);
        object["evidence"] = toString(item.evidence);
        object["session"] = item.session;
        object["day"] = item.day;
        // An absent project leaves its key out instead of storing null or empty text, so an empty
        // project stays distinct from none.
        if (item.project)
            object["project"] = *item.project;
        if (item.skillPath)
            object["skillPath"] = *item.skillPath;
        object["failed"] = item.failed;
        observations.push_back(std::move(object));
    }
    Json coverage = Json::array();
    for (const auto& item : snapshot.coverage) {
        Json object = Json::object();
        object["runtime"] = toString(item.runtime);
        object["files"] = item.files;
        object["partial"] = item.partial;
        object["note"] = item.note;
        object["skippedRecords"] = item.skippedRecords;
        object["unreadableFiles"] = item.unreadableFiles;
        if (item.firstDay)
            object["firstDay"] = *item.firstDay;
        if (item.lastDay)
            object["lastDay"] = *item.lastDay;
        coverage.push_back(std::move(object));
    }
    Json document = Json::object();
    document["observations"] = std::move(observations);
    document["coverage"] = std::move(coverage);
    // The text must come out in the 20-character form that storedDate accepts, or decode would
    // turn the whole file away.
    document["scannedAt"] = formatISO8601(snapshot.scannedAt);
    return StrictJson::dump(document);
}

// Checks the three top-level fields before any entry, then keeps the entries in their stored
// order.
std::optional<SkillActivitySnapshot> SkillActivitySnapshotStore::decode(std::string_view bytes)
{
    auto document = StrictJson::parse(bytes);
    if (!document || !document->is_object())
        return std::nullopt;
    StrictJson root(*document);
    auto observations = root["observations"].array();
    auto coverage = root["coverage"].array();
    auto scannedAt = storedDate(root["scannedAt"]);
    if (!observations || !coverage || !scannedAt)
        return std::nullopt;
    SkillActivitySnapshot snapshot;
    snapshot.scannedAt = *scannedAt;
    snapshot.observations.reserve(observations->size());
    for (const auto& place : *observations) {
        auto observation = decodeObservation(place);
        if (!observation)
            return std::nullopt;
        snapshot.observations.push_back(std::move(*observation));
    }
    for (const auto& place : *coverage) {
        auto entry = decodeCoverage(place);
        if (!entry)
            return std::nullopt;
        snapshot.coverage.push_back(std::move(*entry));
    }
    return snapshot;
}

std::optional<SkillActivitySnapshot> SkillActivitySnapshotStore::load() const
{
    // The mutex is not recursive, so nothing called under this lock may call load or save; encode
    // and decode are static and take no lock.
    std::scoped_lock lock(mutex_);
    auto file = NoFollowFile::open(fileURL_);
    if (!file)
        return std::nullopt;
    // Asked of the opened file rather than of the path, so the type checked belongs to the file
    // that is read. A folder, pipe or device is turned away before any read.
    auto status = file->status();
    if (!status || !S_ISREG(status->st_mode))
        return std::nullopt;
    auto bytes = file->readBounded(maximumFileBytes);
    // A result longer than the limit means the file is too large; exactly 268435456 bytes still
    // passes.
    if (!bytes || bytes->size() > maximumFileBytes)
        return std::nullopt;
    return decode(*bytes);
}

std::expected<void, SkillActivityStoreError> SkillActivitySnapshotStore::save(
    const SkillActivitySnapshot& snapshot) const
{
    std::scoped_lock lock(mutex_);
    if (auto made = makePrivateFolder(fileURL_.parent_path()); !made)
        return std::unexpected(SkillActivityStoreError {SkillActivityStoreError::Kind::folderFailed, made.error(), {}});
    // Encoding comes before the write, so a snapshot that cannot be encoded leaves the existing
    // file as it was.
    auto bytes = encode(snapshot);
    if (!bytes)
        return std::unexpected(
            SkillActivityStoreError {SkillActivityStoreError::Kind::encodingFailed, {}, bytes.error()});
    // The file names the user's projects and sessions: readable by its owner only.
    if (auto written = writeFileAtomically(fileURL_, *bytes, 0600); !written)
        return std::unexpected(
            SkillActivityStoreError {SkillActivityStoreError::Kind::writeFailed, written.error(), {}});
    return {};
}

} // namespace ContextCore
