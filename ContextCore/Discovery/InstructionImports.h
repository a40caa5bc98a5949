#pragma once

#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ContextCore {

// Claude "@" imports: finding the tokens in an instruction file's prose, resolving each against the
// disk with a letter-case check, and following them into a bounded closure of imported files.
class InstructionImports {
public:
    // Start of the source label of every imported file's contribution; the importer's name follows.
    static constexpr std::string_view sourcePrefix = "Claude \xC2\xB7 Imported by ";
    static constexpr int maximumDepth = 5;
    static constexpr std::int64_t maximumBytes = 262144;

    // How one import resolved.
    struct Status {
        enum class Kind { found, caseMismatch, missing, unverified };
        Kind kind = Kind::missing;
        std::string actual; // the on-disk spelling; set for caseMismatch only

        static Status found() { return {Kind::found, {}}; }
        static Status caseMismatch(std::string actual) { return {Kind::caseMismatch, std::move(actual)}; }
        static Status missing() { return {Kind::missing, {}}; }
        static Status unverified() { return {Kind::unverified, {}}; }

        friend bool operator==(const Status&, const Status&) = default;
    };

    // One import token of a file.
    struct Reference {
        std::string raw;
        int line = 0;
        std::string requestedPath;
        std::optional<std::string> actualPath;
        Status status;

        friend bool operator==(const Reference&, const Reference&) = default;
    };

    // One file reached by a closure.
    struct ImportedFile {
        std::string path;
        std::string importer;
        int depth = 0;
        std::int64_t bytes = 0;
        AIContextDate modified {};
        bool unreadable = false; // not a regular file: listed, counted as no bytes, never read

        friend bool operator==(const ImportedFile&, const ImportedFile&) = default;
    };

    struct ProseLine {
        int index = 0; // 0-based line number
        std::string text; // code spans blanked
        friend bool operator==(const ProseLine&, const ProseLine&) = default;
    };

    struct Token {
        std::string raw;
        int line = 0; // 1-based
        friend bool operator==(const Token&, const Token&) = default;
    };

    struct Base {
        std::filesystem::path folder;
        std::vector<std::string> components;
        friend bool operator==(const Base&, const Base&) = default;
    };

    struct Location {
        std::string requested;
        std::optional<std::string> actual;
        Status status;
        friend bool operator==(const Location&, const Location&) = default;
    };

    // A listed folder's names, and each name case-folded to the first name (in listing order)
    // that folds to it, so a lookup is one probe however large the folder and the import file.
    struct FolderNames {
        std::unordered_set<std::string> names;
        std::unordered_map<std::string, std::string> byFolded;
    };
    // Folder path → its names, filled as folders are listed.
    using Listings = std::unordered_map<std::string, FolderNames>;
    // Folders a scan listed moments before, each with its entries' names in byte order: an import
    // resolved in one of them needs no listing of its own.
    using ListedFolders = std::unordered_map<std::string, std::vector<std::string>>;
    using Allows = std::function<bool(const std::filesystem::path&)>;

    // Stands for a modification date the file system did not give.
    static AIContextDate distantPast();

    static std::vector<ProseLine> proseLines(std::string_view text);
    static std::vector<Token> importTokens(std::string_view text);
    static bool isPathLike(std::string_view token);
    static Base base(std::string_view requested, const std::filesystem::path& file, const std::filesystem::path& home);
    // The scan's own listing bound: a dead mount makes a name unverifiable, never a hung ranking.
    static constexpr double listingTimeout = 2.0;

    static Location locate(std::string_view requested, const std::filesystem::path& file,
        const std::filesystem::path& home, Listings& listings, double listingTimeoutSeconds = listingTimeout,
        const ListedFolders* listedBefore = nullptr);
    static std::vector<Reference> references(
        const std::filesystem::path& file, std::string_view text, const std::filesystem::path& home);
    // Stops early (with what it has) once `stop` is requested; the caller then discards it.
    static std::vector<ImportedFile> closure(const std::filesystem::path& root, const std::filesystem::path& home,
        const Allows& allows, std::stop_token stop = {}, const ListedFolders* listedBefore = nullptr);
};

// The closures of one ranking computation, so a file shared by many folders is walked once.
class InstructionImportCache {
public:
    InstructionImportCache(std::filesystem::path home, InstructionImports::Allows allows);

    // The closure of the instruction file at `path`, computed on first request.
    const std::vector<InstructionImports::ImportedFile>& closure(const std::string& path);

    const std::filesystem::path& home() const { return home_; }

private:
    std::unordered_map<std::string, std::vector<InstructionImports::ImportedFile>> closures_;
    std::filesystem::path home_;
    InstructionImports::Allows allows_;
};

} // namespace ContextCore
