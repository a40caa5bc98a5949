#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"

#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace ContextCore::SkillRedundancyAnalyzer {

namespace {

using RuntimeMask = unsigned;

constexpr std::string_view unknownSource = "Unknown source";
constexpr std::string_view managedCacheRecommendation
    = "Managed cache material only. Review the owning plugin or installer; do not edit cache files directly.";
// Terms held by more records than this are boilerplate: they make no candidate pairs.
constexpr std::size_t maximumPostings = 80;
constexpr std::size_t minimumTerms = 5;
constexpr std::size_t minimumCommonTerms = 4;

bool isASCII(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isASCIIAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Letters, marks and numbers (general categories L, M and N).
bool isAlphanumeric(UChar32 codePoint)
{
    return (U_GET_GC_MASK(codePoint) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Lower-cased (independent of locale) and composed; ill-formed bytes become U+FFFD, a separator.
icu::UnicodeString lowerComposed(std::string_view text)
{
    icu::UnicodeString unicode
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status) && normalizer) {
        icu::UnicodeString composed = normalizer->normalize(unicode, status);
        if (U_SUCCESS(status))
            return composed;
    }
    return unicode;
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// User-perceived characters (extended grapheme clusters) of a non-empty text.
std::size_t graphemeCount(const icu::UnicodeString& text)
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!iterator)
        return static_cast<std::size_t>(text.countChar32());
    iterator->setText(text);
    std::size_t count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

const std::unordered_set<std::string_view>& stopwords()
{
    static const std::unordered_set<std::string_view> words {"about", "agent", "agents", "also", "and", "any", "are",
        "asks", "build", "can", "create", "does", "for", "from", "has", "have", "into", "its", "local", "not", "only",
        "other", "project", "projects", "request", "requests", "skill", "skills", "that", "the", "their", "them",
        "this", "through", "tool", "tools", "use", "used", "user", "users", "using", "when", "where", "with", "work"};
    return words;
}

// Calls `keep` with each maximal run of letters, marks and numbers of the lower-cased text that
// holds at least three user-perceived characters.
template <typename Keep> void forEachLongPiece(std::string_view text, Keep&& keep)
{
    if (isASCII(text)) {
        std::string piece;
        for (std::size_t index = 0; index <= text.size(); ++index) {
            if (index < text.size() && isASCIIAlphanumeric(text[index])) {
                piece.push_back(asciiLower(text[index]));
                continue;
            }
            if (piece.size() >= 3)
                keep(std::string_view(piece));
            piece.clear();
        }
        return;
    }
    const icu::UnicodeString lower = lowerComposed(text);
    icu::UnicodeString piece;
    const auto flush = [&] {
        if (piece.countChar32() >= 3 && graphemeCount(piece) >= 3)
            keep(std::string_view(toUTF8(piece)));
        piece.remove();
    };
    for (std::int32_t index = 0; index < lower.length();) {
        const UChar32 codePoint = lower.char32At(index);
        if (isAlphanumeric(codePoint))
            piece.append(codePoint);
        else
            flush();
        index += U16_LENGTH(codePoint);
    }
    flush();
}

// The first `count` code points of a UTF-8 text.
std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    std::size_t seen = 0;
    while (end < text.size()) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0U) != 0x80U && seen++ == count)
            break;
        ++end;
    }
    return text.substr(0, end);
}

// The key that puts texts in ascending text order: the composed form, with the bytes to break ties.
std::string orderKey(std::string_view text)
{
    return isASCII(text) ? std::string(text) : UnicodeText::nfc(text);
}

struct OrderedText {
    std::string key;
    std::string_view text;
    friend bool operator<(const OrderedText& left, const OrderedText& right)
    {
        if (left.key != right.key)
            return left.key < right.key;
        return left.text < right.text;
    }
};

void sortTexts(std::vector<std::string>& texts)
{
    std::vector<OrderedText> keyed;
    keyed.reserve(texts.size());
    for (const auto& text : texts)
        keyed.push_back({orderKey(text), text});
    std::stable_sort(keyed.begin(), keyed.end());
    std::vector<std::string> sorted;
    sorted.reserve(texts.size());
    for (const auto& item : keyed)
        sorted.emplace_back(item.text);
    texts = std::move(sorted);
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string result;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (index > 0)
            result += separator;
        result += texts[index];
    }
    return result;
}

RuntimeMask bit(AgentRuntime runtime)
{
    return 1U << static_cast<unsigned>(runtime);
}

RuntimeMask exposedMask(const SkillRecord& record)
{
    RuntimeMask mask = 0;
    // The runtimes of the exposed policies, as SkillRecord::exposedRuntimes() lists them.
    for (const auto& policy : record.policies) {
        if (policy.isExposed)
            mask |= bit(policy.runtime);
    }
    return mask;
}

// Runtimes sorted by display name: Claude, Codex, Cursor, Devin, Grok.
std::vector<AgentRuntime> byDisplayName(std::vector<AgentRuntime> runtimes)
{
    std::ranges::stable_sort(
        runtimes, [](AgentRuntime left, AgentRuntime right) { return textLess(toString(left), toString(right)); });
    return runtimes;
}

std::vector<AgentRuntime> runtimesIn(RuntimeMask mask)
{
    std::vector<AgentRuntime> result;
    for (const auto runtime : allAgentRuntimes) {
        if ((mask & bit(runtime)) != 0)
            result.push_back(runtime);
    }
    return byDisplayName(std::move(result));
}

std::string runtimeNames(const std::vector<AgentRuntime>& runtimes)
{
    std::vector<std::string> names;
    for (const auto runtime : runtimes)
        names.emplace_back(toString(runtime));
    return joined(names, ", ");
}

std::vector<AgentRuntime> runtimeUnion(const std::vector<const SkillRecord*>& records)
{
    RuntimeMask mask = 0;
    for (const auto* record : records)
        mask |= exposedMask(*record);
    return runtimesIn(mask);
}

std::string exposureEvidence(const std::vector<const SkillRecord*>& records)
{
    const auto runtimes = runtimeUnion(records);
    if (runtimes.empty())
        return "No active runtime exposure was proven.";
    return "Visible to " + runtimeNames(runtimes) + ".";
}

bool isPluginCacheCopy(const SkillRecord& record)
{
    return !record.exposures.empty() && std::ranges::all_of(record.exposures, [](const SkillExposure& exposure) {
        return exposure.applicability == AIContextOrigin::installedOnly;
    });
}

std::int64_t duplicateBytes(const std::vector<const SkillRecord*>& records)
{
    if (records.size() < 2)
        return 0;
    std::vector<std::int64_t> sizes;
    for (const auto* record : records)
        sizes.push_back(record->logicalBytes);
    std::ranges::sort(sizes, std::greater {});
    return std::accumulate(sizes.begin() + 1, sizes.end(), std::int64_t {0});
}

std::size_t explicitExposedCount(const SkillRecord& record)
{
    return static_cast<std::size_t>(std::ranges::count_if(
        record.policies, [](const SkillRuntimePolicy& policy) { return policy.isExposed && policy.isExplicit; }));
}

// The length of SkillRecord::exposedRuntimes(), without building the list.
std::size_t exposedPolicyCount(const SkillRecord& record)
{
    return static_cast<std::size_t>(std::ranges::count_if(record.policies, &SkillRuntimePolicy::isExposed));
}

// The canonical member order, the definition to keep first.
bool canonicalLess(const SkillRecord& left, const SkillRecord& right)
{
    const bool leftCache = isPluginCacheCopy(left);
    const bool rightCache = isPluginCacheCopy(right);
    if (leftCache != rightCache)
        return !leftCache;
    const auto leftRuntimes = exposedPolicyCount(left);
    const auto rightRuntimes = exposedPolicyCount(right);
    if (leftRuntimes != rightRuntimes)
        return leftRuntimes > rightRuntimes;
    const auto leftExplicit = explicitExposedCount(left);
    const auto rightExplicit = explicitExposedCount(right);
    if (leftExplicit != rightExplicit)
        return leftExplicit > rightExplicit;
    if (left.modified != right.modified)
        return left.modified > right.modified;
    return textLess(left.id, right.id);
}

SkillRedundancyMember member(const SkillRecord& record)
{
    return SkillRedundancyMember {
        .id = record.id,
        .name = record.name,
        .description = record.description,
        .logicalBytes = record.logicalBytes,
        .modified = record.modified,
        .source = record.exposures.empty() ? std::string(unknownSource) : record.exposures.front().source,
        .exposedRuntimes = byDisplayName(record.exposedRuntimes()),
        .isManagedCache = isPluginCacheCopy(record),
    };
}

SkillRedundancyFinding makeFinding(SkillRedundancyKind kind, SkillRedundancyConfidence confidence, double score,
    std::vector<const SkillRecord*> records, std::vector<AgentRuntime> affectedRuntimes,
    std::vector<std::string> evidence, std::int64_t estimatedDuplicateBytes)
{
    std::ranges::stable_sort(
        records, [](const SkillRecord* left, const SkillRecord* right) { return canonicalLess(*left, *right); });

    SkillRedundancyFinding finding;
    finding.kind = kind;
    finding.confidence = confidence;
    finding.score = score;
    for (const auto* record : records)
        finding.members.push_back(member(*record));
    finding.keepCandidateID = finding.members.empty() ? std::string() : finding.members.front().id;
    finding.includesManagedCache = std::ranges::any_of(finding.members, &SkillRedundancyMember::isManagedCache);
    finding.affectedRuntimes = std::move(affectedRuntimes);
    finding.evidence = std::move(evidence);
    finding.estimatedDuplicateBytes = estimatedDuplicateBytes;

    if (finding.isManagedCacheOnly()) {
        finding.recommendation = managedCacheRecommendation;
    } else {
        const std::string& keep = finding.members.front().name;
        switch (kind) {
        case SkillRedundancyKind::exactCopy:
            finding.recommendation = "Review whether aliases can point to one source. " + keep
                + " is the leading keep candidate; remove nothing automatically.";
            break;
        case SkillRedundancyKind::versionDrift:
            finding.recommendation = "Compare the diverged definitions before consolidating. " + keep
                + " is the leading keep candidate based on active exposure and explicit policy evidence.";
            break;
        case SkillRedundancyKind::semanticOverlap:
            finding.recommendation = "Compare responsibilities and triggers. Keep both when their operational "
                                     "boundaries differ; otherwise consolidate around "
                + keep + ".";
            break;
        }
    }

    std::vector<std::string> ids;
    for (const auto* record : records)
        ids.push_back(record->id);
    sortTexts(ids);
    finding.id = std::string(toString(kind)) + ":" + joined(ids, "|");
    return finding;
}

// The final order of findings; a strict total order since finding ids are distinct.
bool finalLess(const SkillRedundancyFinding& left, const SkillRedundancyFinding& right)
{
    const bool leftCacheOnly = left.isManagedCacheOnly();
    const bool rightCacheOnly = right.isManagedCacheOnly();
    if (leftCacheOnly != rightCacheOnly)
        return !leftCacheOnly;
    if (left.kind != right.kind)
        return left.kind < right.kind;
    if (left.affectedRuntimes.size() != right.affectedRuntimes.size())
        return left.affectedRuntimes.size() > right.affectedRuntimes.size();
    if (left.includesManagedCache != right.includesManagedCache)
        return !left.includesManagedCache;
    if (left.estimatedDuplicateBytes != right.estimatedDuplicateBytes)
        return left.estimatedDuplicateBytes > right.estimatedDuplicateBytes;
    if (left.score != right.score)
        return left.score > right.score;
    return textLess(left.id, right.id);
}

// The records sorted by id in ascending text order.
std::vector<const SkillRecord*> sortedByID(const std::vector<SkillRecord>& records)
{
    // Only ids with non-ASCII bytes need a composed key; the others are their own key.
    struct Keyed {
        const SkillRecord* record;
        std::string composed;
        bool ascii;
        std::string_view key() const { return ascii ? std::string_view(record->id) : std::string_view(composed); }
    };
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (const auto& record : records) {
        const bool ascii = isASCII(record.id);
        keyed.push_back({&record, ascii ? std::string() : UnicodeText::nfc(record.id), ascii});
    }
    std::ranges::stable_sort(keyed, [](const Keyed& left, const Keyed& right) {
        const auto leftKey = left.key();
        const auto rightKey = right.key();
        if (leftKey != rightKey)
            return leftKey < rightKey;
        return left.record->id < right.record->id;
    });
    std::vector<const SkillRecord*> sorted;
    sorted.reserve(records.size());
    for (const auto& item : keyed)
        sorted.push_back(item.record);
    return sorted;
}

std::vector<SkillRedundancyFinding> exactCopies(const std::vector<const SkillRecord*>& records)
{
    // Keyed by the fingerprint's bytes; groups keep the order in which their first record came.
    std::unordered_map<std::string_view, std::size_t> groupIndex;
    std::vector<std::vector<const SkillRecord*>> groups;
    for (const auto* record : records) {
        if (!record->contentFingerprint)
            continue;
        const auto [place, inserted] = groupIndex.try_emplace(*record->contentFingerprint, groups.size());
        if (inserted)
            groups.emplace_back();
        groups[place->second].push_back(record);
    }

    std::vector<SkillRedundancyFinding> findings;
    for (auto& group : groups) {
        if (group.size() < 2)
            continue;
        const std::string& fingerprint = *group.front()->contentFingerprint;
        std::vector<std::string> evidence {
            "Byte-identical bounded SKILL.md content (SHA-256 " + std::string(firstCharacters(fingerprint, 10))
                + "\u2026).",
            exposureEvidence(group),
        };
        findings.push_back(makeFinding(SkillRedundancyKind::exactCopy, SkillRedundancyConfidence::high, 1.0, group,
            runtimeUnion(group), std::move(evidence), duplicateBytes(group)));
    }
    std::ranges::stable_sort(findings, [](const SkillRedundancyFinding& left, const SkillRedundancyFinding& right) {
        const bool leftCacheOnly = left.isManagedCacheOnly();
        const bool rightCacheOnly = right.isManagedCacheOnly();
        if (leftCacheOnly != rightCacheOnly)
            return !leftCacheOnly;
        if (left.members.size() != right.members.size())
            return left.members.size() > right.members.size();
        return textLess(left.id, right.id);
    });
    return findings;
}

// Splits one name group (in id order) into sets of records linked by shared runtimes.
std::vector<std::vector<const SkillRecord*>> runtimeOverlapComponents(const std::vector<const SkillRecord*>& group)
{
    std::vector<std::pair<const SkillRecord*, RuntimeMask>> remaining;
    for (const auto* record : group)
        remaining.push_back({record, exposedMask(*record)});

    std::vector<std::vector<const SkillRecord*>> components;
    while (!remaining.empty()) {
        std::vector<const SkillRecord*> component {remaining.front().first};
        RuntimeMask reach = remaining.front().second;
        remaining.erase(remaining.begin());
        bool moved = true;
        while (moved && !remaining.empty()) {
            moved = false;
            RuntimeMask widened = reach;
            std::erase_if(remaining, [&](const auto& entry) {
                if ((entry.second & reach) == 0)
                    return false;
                component.push_back(entry.first);
                widened |= entry.second;
                moved = true;
                return true;
            });
            reach = widened;
        }
        components.push_back(std::move(component));
    }
    return components;
}

// Runtimes to which two or more of the records are exposed, in declaration order.
std::vector<AgentRuntime> overlappingRuntimes(const std::vector<const SkillRecord*>& records)
{
    std::vector<AgentRuntime> result;
    for (const auto runtime : allAgentRuntimes) {
        const auto count = std::ranges::count_if(records, [runtime](const SkillRecord* record) {
            const auto* policy = record->findPolicy(runtime);
            return policy && policy->isExposed;
        });
        if (count >= 2)
            result.push_back(runtime);
    }
    return result;
}

void appendVersionDrift(const std::vector<const SkillRecord*>& sorted, const std::vector<std::string>& names,
    std::vector<SkillRedundancyFinding>& findings)
{
    // Keyed by the normalised name; groups in the order of their first record.
    std::unordered_map<std::string_view, std::size_t> groupIndex;
    std::vector<std::vector<const SkillRecord*>> groups;
    for (std::size_t position = 0; position < sorted.size(); ++position) {
        if (names[position].empty())
            continue;
        const auto [place, inserted] = groupIndex.try_emplace(names[position], groups.size());
        if (inserted)
            groups.emplace_back();
        groups[place->second].push_back(sorted[position]);
    }

    for (const auto& group : groups) {
        if (group.size() < 2)
            continue;
        for (auto& component : runtimeOverlapComponents(group)) {
            if (component.size() < 2)
                continue;
            const bool allFingerprinted = std::ranges::all_of(
                component, [](const SkillRecord* record) { return record->contentFingerprint.has_value(); });
            if (!allFingerprinted)
                continue;
            const bool differs = std::ranges::any_of(component, [&](const SkillRecord* record) {
                return *record->contentFingerprint != *component.front()->contentFingerprint;
            });
            if (!differs)
                continue;
            auto runtimes = overlappingRuntimes(component);
            if (runtimes.empty())
                continue;
            std::vector<std::string> evidence {
                "Same normalized skill name, but bounded content differs.",
                "Competes in " + runtimeNames(runtimes) + ".",
            };
            findings.push_back(makeFinding(SkillRedundancyKind::versionDrift, SkillRedundancyConfidence::high, 0.95,
                std::move(component), std::move(runtimes), std::move(evidence), 0));
        }
    }
}

std::string wholePercent(double fraction)
{
    return fmt::format("{:.0f}", std::round(fraction * 100.0));
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

// The purpose terms of every record, interned: term numbers, each record's sorted list of them, and
// for each term the ascending positions of the records holding it.
struct TermIndex {
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> numbers;
    std::vector<std::string_view> texts;
    std::vector<std::vector<std::uint32_t>> sets;
    std::vector<std::vector<std::uint32_t>> postings;

    explicit TermIndex(const std::vector<const SkillRecord*>& sorted)
        : sets(sorted.size())
    {
        const auto& words = stopwords();
        for (std::size_t position = 0; position < sorted.size(); ++position) {
            auto& set = sets[position];
            forEachLongPiece(sorted[position]->description, [&](std::string_view piece) {
                if (words.contains(piece))
                    return;
                auto found = numbers.find(piece);
                if (found == numbers.end()) {
                    found = numbers.emplace(std::string(piece), static_cast<std::uint32_t>(texts.size())).first;
                    texts.push_back(found->first);
                    postings.emplace_back();
                }
                set.push_back(found->second);
            });
            std::ranges::sort(set);
            const auto [first, last] = std::ranges::unique(set);
            set.erase(first, last);
            for (const auto term : set)
                postings[term].push_back(static_cast<std::uint32_t>(position));
        }
    }
};

// Jaccard similarity, containment and their combination for term sets of `left` and `right` terms
// with `common` in common; all three grow with `common`.
struct Similarity {
    double jaccard = 0;
    double containment = 0;
    double score = 0;

    Similarity(std::size_t common, std::size_t left, std::size_t right)
    {
        const auto shared = static_cast<double>(common);
        jaccard = shared / std::max(static_cast<double>(left + right - common), 1.0);
        containment = shared / std::max(static_cast<double>(std::min(left, right)), 1.0);
        score = 0.55 * jaccard + 0.45 * containment;
    }

    bool passes() const { return jaccard >= 0.42 && containment >= 0.68 && score >= 0.56; }
};

// A cheap integer test, with a margin, for pairs far below the containment or Jaccard threshold;
// the pairs it lets through are measured exactly.
bool clearlyFails(std::size_t common, std::size_t left, std::size_t right)
{
    return 100 * common < 67 * std::min(left, right) || 100 * common < 41 * (left + right - common);
}

std::size_t intersectionSize(const std::vector<std::uint32_t>& left, const std::vector<std::uint32_t>& right)
{
    std::size_t count = 0;
    auto a = left.begin();
    auto b = right.begin();
    while (a != left.end() && b != right.end()) {
        if (*a < *b) {
            ++a;
        } else if (*b < *a) {
            ++b;
        } else {
            ++count;
            ++a;
            ++b;
        }
    }
    return count;
}

void appendPurposeOverlap(const std::vector<const SkillRecord*>& sorted, const std::vector<std::string>& names,
    std::vector<SkillRedundancyFinding>& findings)
{
    // The index is by position in the sorted list, so records repeating an id keep their own terms.
    const TermIndex index(sorted);
    const std::size_t count = sorted.size();

    // Terms held by 2 to 80 records make the candidate pairs; the others only count when a pair is
    // measured, and a term held by one record is in no other set.
    const auto pairing = [&](std::uint32_t term) {
        const auto holders = index.postings[term].size();
        return holders >= 2 && holders <= maximumPostings;
    };
    std::vector<std::vector<std::uint32_t>> pairingTerms(count);
    std::vector<std::vector<std::uint32_t>> otherTerms(count);
    // What the pair loop reads of every record, side by side.
    struct Shape {
        std::uint32_t terms = 0;
        std::uint32_t otherTerms = 0;
        RuntimeMask runtimes = 0;
        // Records that can never pass (too few terms, or exposed nowhere) are left out of the pairs.
        bool eligible = false;
    };
    std::vector<Shape> shapes(count);
    for (std::size_t position = 0; position < count; ++position) {
        for (const auto term : index.sets[position])
            (pairing(term) ? pairingTerms : otherTerms)[position].push_back(term);
        auto& shape = shapes[position];
        shape.terms = static_cast<std::uint32_t>(index.sets[position].size());
        shape.otherTerms = static_cast<std::uint32_t>(otherTerms[position].size());
        shape.runtimes = exposedMask(*sorted[position]);
        shape.eligible = shape.terms >= minimumTerms && shape.runtimes != 0;
    }

    // Each pair sharing a pairing term is met once, from its left record, with the number of
    // pairing terms the two share counted on the way: no set of pairs, no quadratic search.
    std::vector<std::uint32_t> shared(count, 0);
    std::vector<std::uint32_t> partners;
    for (std::size_t left = 0; left < count; ++left) {
        if (!shapes[left].eligible)
            continue;
        for (const auto term : pairingTerms[left]) {
            const auto& holders = index.postings[term];
            for (auto place = std::upper_bound(holders.begin(), holders.end(), left); place != holders.end(); ++place) {
                if (!shapes[*place].eligible)
                    continue;
                if (shared[*place]++ == 0)
                    partners.push_back(*place);
            }
        }
        for (const auto right : partners) {
            const std::size_t pairingCommon = shared[right];
            shared[right] = 0;
            const Shape& leftShape = shapes[left];
            const Shape& rightShape = shapes[right];
            const RuntimeMask runtimesInCommon = leftShape.runtimes & rightShape.runtimes;
            if (runtimesInCommon == 0)
                continue;
            const std::size_t leftSize = leftShape.terms;
            const std::size_t rightSize = rightShape.terms;
            // The measures grow with the common count: a pair that fails with every other term in
            // common fails for sure.
            const std::size_t most = pairingCommon + std::min(leftShape.otherTerms, rightShape.otherTerms);
            if (most < minimumCommonTerms || clearlyFails(most, leftSize, rightSize)
                || !Similarity(most, leftSize, rightSize).passes())
                continue;
            const auto common = pairingCommon + intersectionSize(otherTerms[left], otherTerms[right]);
            const Similarity similarity(common, leftSize, rightSize);
            if (common < minimumCommonTerms || !similarity.passes())
                continue;
            if (names[left] == names[right])
                continue;
            const SkillRecord& leftRecord = *sorted[left];
            const SkillRecord& rightRecord = *sorted[right];
            if (leftRecord.contentFingerprint && rightRecord.contentFingerprint
                && *leftRecord.contentFingerprint == *rightRecord.contentFingerprint)
                continue;

            std::vector<std::uint32_t> both;
            std::ranges::set_intersection(index.sets[left], index.sets[right], std::back_inserter(both));
            std::vector<std::string> terms;
            for (const auto term : both)
                terms.emplace_back(index.texts[term]);
            sortTexts(terms);
            terms.resize(std::min<std::size_t>(terms.size(), 6));
            auto runtimes = runtimesIn(runtimesInCommon);
            std::vector<std::string> evidence {
                fmt::format("Shares {} meaningful purpose terms: {}.", both.size(), joined(terms, ", ")),
                wholePercent(similarity.containment) + "% containment and " + wholePercent(similarity.jaccard)
                    + "% Jaccard similarity.",
                "Overlaps in " + runtimeNames(runtimes) + ".",
            };
            findings.push_back(makeFinding(SkillRedundancyKind::semanticOverlap, SkillRedundancyConfidence::medium,
                similarity.score, {&leftRecord, &rightRecord}, std::move(runtimes), std::move(evidence), 0));
        }
        partners.clear();
    }
}

} // namespace

bool textLess(std::string_view left, std::string_view right)
{
    if (isASCII(left) && isASCII(right))
        return left < right;
    const std::string leftKey = UnicodeText::nfc(left);
    const std::string rightKey = UnicodeText::nfc(right);
    if (leftKey != rightKey)
        return leftKey < rightKey;
    return left < right;
}

std::string normalizedName(std::string_view name)
{
    std::string result;
    bool pendingDash = false;
    const auto add = [&](std::string_view piece) {
        if (pendingDash && !result.empty())
            result.push_back('-');
        pendingDash = false;
        result += piece;
    };
    if (isASCII(name)) {
        for (const char c : name) {
            if (isASCIIAlphanumeric(c)) {
                const char lower = asciiLower(c);
                add(std::string_view(&lower, 1));
            } else {
                pendingDash = true;
            }
        }
        return result;
    }
    const icu::UnicodeString lower = lowerComposed(name);
    for (std::int32_t index = 0; index < lower.length();) {
        const UChar32 codePoint = lower.char32At(index);
        if (isAlphanumeric(codePoint))
            add(toUTF8(icu::UnicodeString(codePoint)));
        else
            pendingDash = true;
        index += U16_LENGTH(codePoint);
    }
    return result;
}

std::vector<std::string> purposeTerms(std::string_view description)
{
    std::unordered_set<std::string, TextHash, std::equal_to<>> seen;
    std::vector<std::string> terms;
    const auto& words = stopwords();
    forEachLongPiece(description, [&](std::string_view piece) {
        if (words.contains(piece) || seen.contains(piece))
            return;
        seen.emplace(piece);
        terms.emplace_back(piece);
    });
    sortTexts(terms);
    return terms;
}

std::vector<SkillRedundancyFinding> exactCopyFindings(const std::vector<SkillRecord>& records)
{
    std::vector<const SkillRecord*> pointers;
    pointers.reserve(records.size());
    for (const auto& record : records)
        pointers.push_back(&record);
    return exactCopies(pointers);
}

SkillRedundancySummary analyze(const std::vector<SkillRecord>& records)
{
    const auto sorted = sortedByID(records);
    std::vector<std::string> names;
    names.reserve(sorted.size());
    for (const auto* record : sorted)
        names.push_back(normalizedName(record->name));

    std::vector<SkillRedundancyFinding> findings = exactCopies(sorted);
    appendVersionDrift(sorted, names, findings);
    appendPurposeOverlap(sorted, names, findings);
    std::ranges::sort(findings, finalLess);
    return SkillRedundancySummary {std::move(findings)};
}

} // namespace ContextCore::SkillRedundancyAnalyzer
