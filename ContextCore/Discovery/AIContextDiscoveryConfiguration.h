#pragma once

#include <filesystem>
#include <optional>
#include <vector>

// The bounds and the inputs of one discovery scan. AIContextDiscovery is a namespace: the scan
// itself, its state and the folder ranking add their operations to it in their own headers.
namespace ContextCore::AIContextDiscovery {

// Hard bounds of one scan. Default-constructed it holds the defaults; callers change fields.
struct Limits {
    int maximumItems = 5000; // items recorded
    int maximumEntries = 100000; // folders and entries visited outside plugin caches
    int maximumProjectDepth = 4; // folder levels below a project root (the root is level 0)
    int maximumSkillDepth = 12; // folder levels below a skill or named-file walk's start
    int maximumPluginEntries = 20000; // entries visited inside plugin caches
    int maximumPluginItems = 2000; // items recorded from plugin caches

    friend bool operator==(const Limits&, const Limits&) = default;
};

// Where a scan starts, what it may read and which bounds apply. Paths are held standardised only
// where said; links are never resolved here.
struct Configuration {
    std::filesystem::path home; // standardised at construction
    std::vector<std::filesystem::path> projectRoots;
    std::vector<std::filesystem::path> additionalRoots; // walked like project roots, and ranked themselves
    std::vector<std::filesystem::path> additionalSkillRoots; // skill libraries the user added
    std::optional<std::vector<std::filesystem::path>> allowedRoots; // absent: no restriction
    Limits limits;

    Configuration() = default;
    // Without project roots the six default folders under the home folder are used: Desktop,
    // Documents, Developer, Projects, Code and src, whether or not they exist.
    explicit Configuration(const std::filesystem::path& home,
        std::optional<std::vector<std::filesystem::path>> projectRoots = std::nullopt,
        std::vector<std::filesystem::path> additionalRoots = {},
        std::vector<std::filesystem::path> additionalSkillRoots = {}, Limits limits = {},
        std::optional<std::vector<std::filesystem::path>> allowedRoots = std::nullopt);

    friend bool operator==(const Configuration&, const Configuration&) = default;
};

} // namespace ContextCore::AIContextDiscovery
