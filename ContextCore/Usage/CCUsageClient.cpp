/*
 * Drives the ccusage tool through one complete load and turns its outcome into a report or a
 * single error. A load resolves the executable, derives one memory limit from the log sizes,
 * checks the version, and only then asks for reports. The first report is required and its failure
 * ends the load, while the later reports and the Codex project lookup may fail and merely leave
 * less detail. Each report goes through runReport, which adds a private configuration, and then
 * run, which shapes the process request. One time zone is shared by the reports and the
 * normaliser, so their days line up.
 */
#include "ContextCore/Usage/CCUsageClient.h"

#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/ExternalToolRunner.h"
#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/UnicodeText.h"
#include "ContextCore/Usage/CCUsageNormalizer.h"
#include "ContextCore/Usage/CodexSessionProjectIndex.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>
#include <csignal>
#include <map>
#include <system_error>

namespace ContextCore {

namespace {

// A random (version 4) UUID in upper-case text form.
std::string randomUUID()
{
    std::array<unsigned char, 16> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // The name only has to be fresh inside a new private folder; a fixed one is still safe.
        bytes.fill(0);
    }
    // The high four bits of byte 6 become the version and the top two bits of byte 8 the variant:
    // 0xAB turns into 0x4B, and 0xFF into 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += fmt::format("{:02X}", bytes[index]);
    }
    return text;
}

CCUsageError usageError(const ProcessError& error)
{
    switch (error.kind) {
    case ProcessError::Kind::launchFailed:
        return CCUsageError::launchFailed;
    case ProcessError::Kind::timedOut:
        return CCUsageError::timedOut;
    case ProcessError::Kind::outputTooLarge:
        return CCUsageError::oversizedOutput;
    case ProcessError::Kind::cancelled:
        return CCUsageError::cancelled;
    case ProcessError::Kind::outOfMemory:
        return CCUsageError::outOfMemory;
    case ProcessError::Kind::abnormalExit: // a signal death is no exit status
        // The tool runs within its memory bound, and a failed allocation can end it before it says
        // so: a thread whose stack cannot be mapped makes it abort with a panic about the thread.
        // These are the signals such an end gives (the kernel's out-of-memory killer sends SIGKILL).
        if (error.signal == SIGABRT || error.signal == SIGSEGV || error.signal == SIGBUS || error.signal == SIGKILL)
            return CCUsageError::outOfMemory;
        // Any other signal, such as SIGTERM, says nothing about memory and counts as a run without
        // usable output.
        return CCUsageError::invalidOutput;
    case ProcessError::Kind::readFailed:
        return CCUsageError::invalidOutput;
    }
    return CCUsageError::invalidOutput;
}

bool isRegularExecutable(const std::filesystem::path& path)
{
    // A relative path, or one ending in a slash and so without a file name, is refused. The rest
    // is split into name and folder, so a given tool passes through the same locateTool check as
    // one found by lookup.
    if (!path.is_absolute() || !path.has_filename())
        return false;
    return ExternalToolRunner::locateTool(path.filename().string(), {path.parent_path()}).has_value();
}

} // namespace

std::string usageTimeZone(const SystemZoneSources& sources)
{
    if (sources.tz) {
        std::string_view name = *sources.tz;
        // POSIX allows a leading colon in TZ, so ":Europe/Berlin" is looked up as "Europe/Berlin".
        if (name.starts_with(':'))
            name.remove_prefix(1);
        if (const auto zone = TimeZone::named(name))
            return zone->name();
    }
    // TZ is left out here because its name was absent or has just been rejected.
    return systemTimeZone(SystemZoneSources {std::nullopt, sources.localtimeLinkTarget}).name();
}

std::filesystem::path CCUsageHost::bundledHelpersFolder()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty result tells standardLookupFolders to leave this folder out.
    if (error || !executable.is_absolute())
        return {};
    return executable.parent_path() / "Helpers";
}

std::vector<std::filesystem::path> CCUsageHost::standardLookupFolders(
    const std::filesystem::path& helpersFolder, const std::filesystem::path& home)
{
    std::vector<std::filesystem::path> folders;
    if (!helpersFolder.empty())
        folders.push_back(helpersFolder);
    folders.push_back(home / ".local" / "bin");
    folders.emplace_back("/opt/homebrew/bin");
    folders.emplace_back("/usr/local/bin");
    return folders;
}

CCUsageHost CCUsageHost::current()
{
    CCUsageHost host;
    host.home = currentHomeFolder();
    host.lookupFolders = standardLookupFolders(bundledHelpersFolder(), host.home);
    host.environment = currentProcessEnvironment();
    host.zoneSources = currentSystemZoneSources();
    host.temporaryParent = defaultTemporaryParent();
    host.memoryBound.processors = CCUsageMemoryBound::currentProcessors();
    host.memoryBound.physicalMemory = CCUsageMemoryBound::currentPhysicalMemory();
    return host;
}

CCUsageClient::CCUsageClient(std::optional<std::filesystem::path> executable, CCUsageHost host)
    : executableURL(std::move(executable))
    , host_(std::move(host))
{
}

std::optional<std::filesystem::path> CCUsageClient::resolvedExecutable() const
{
    // A given executable that fails the check yields nothing; the lookup folders are not tried in
    // its place.
    if (executableURL)
        return isRegularExecutable(*executableURL) ? executableURL : std::nullopt;
    return ExternalToolRunner::locateTool("ccusage", host_.lookupFolders);
}

std::expected<std::string, CCUsageError> CCUsageClient::run(const std::filesystem::path& executable,
    const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder, std::size_t memoryLimit,
    std::stop_token stopToken) const
{
    ProcessRequest request;
    request.executable = executable;
    request.arguments = arguments;
    request.workingFolder = workingFolder;
    request.environment = host_.environment;
    // The tool's own time-zone and logging settings must not override what we ask for.
    request.environment.erase("CCUSAGE_TIMEZONE");
    request.environment.erase("LOG_LEVEL");
    request.environment.insert_or_assign("NO_COLOR", "1");
    request.deadline = host_.timeout;
    request.outputCap = outputLimit;
    request.stopToken = std::move(stopToken);
    request.memoryLimit = memoryLimit;
    // Read only to tell running out of memory from other failures; never shown.
    request.standardError = StandardError::watched;

    auto result = runProcess(request);
    if (!result)
        return std::unexpected(usageError(result.error()));
    // Exit status 0 with no output is a failure too, so callers that get a value always have some
    // text to read.
    if (result->exitStatus != 0 || result->standardOutput.empty())
        return std::unexpected(CCUsageError::invalidOutput);
    // The explicit move matters: returning a member of result would otherwise copy up to 40 MiB.
    return std::move(result->standardOutput);
}

std::expected<std::string, CCUsageError> CCUsageClient::runReport(const std::filesystem::path& executable,
    std::vector<std::string> arguments, std::size_t memoryLimit, std::stop_token stopToken) const
{
    // The folder, and the configuration in it, go away with `folder` on every path.
    auto folder = PrivateTemporaryFolder::make(host_.temporaryParent);
    // Failing to prepare the folder or the file is reported as a failed launch, since the tool was
    // never started.
    if (!folder)
        return std::unexpected(CCUsageError::launchFailed);
    const auto configuration = folder->createFile("ferrowind-ccusage-config-" + randomUUID() + ".json", "{}");
    if (!configuration)
        return std::unexpected(CCUsageError::launchFailed);
    arguments.push_back("--config");
    arguments.push_back(configuration->string());
    // run returns only once the process is done, so the folder is still there while the tool reads
    // its configuration.
    return run(executable, arguments, folder->path(), memoryLimit, std::move(stopToken));
}

std::expected<LocalUsageReport, CCUsageError> CCUsageClient::loadUsage(
    bool /*refresh*/, std::stop_token stopToken) const
{
    const auto executable = resolvedExecutable();
    if (!executable)
        return std::unexpected(CCUsageError::missingBinary);

    // Measured once, from file sizes alone, for every run of this load.
    const auto logBytes
        = CCUsageMemoryBound::logBytes(CCUsageMemoryBound::logFolders(host_.home, host_.environment), stopToken);
    // Checked before the measurement is used, so a load stopped during it never starts the tool.
    if (stopToken.stop_requested())
        return std::unexpected(CCUsageError::cancelled);
    const std::size_t memoryLimit = host_.memoryBound.limit(logBytes);

    const auto version = run(*executable, {"--version"}, {}, memoryLimit, stopToken);
    if (!version)
        return std::unexpected(version.error());
    // Trimming drops the line end, so "ccusage 20.0.24" followed by a newline passes, while
    // "ccusage 20.0.25" does not. The bytes are checked as UTF-8 before they are treated as text.
    if (!UnicodeText::isValidUTF8(*version) || UnicodeText::trim(*version) != fmt::format("ccusage {}", pinnedVersion))
        return std::unexpected(CCUsageError::unsupportedVersion);

    const std::string zone = usageTimeZone(host_.zoneSources);
    auto required = runReport(*executable,
        {"daily", "--sections", "daily,session", "--by-agent", "--json", "--offline", "--timezone", zone, "--no-color"},
        memoryLimit, stopToken);
    if (!required)
        return std::unexpected(required.error());

    const auto stopped = [&] { return stopToken.stop_requested(); };
    std::optional<std::string> projects;
    // A failure here is dropped and projects stays empty, which the normaliser receives as no
    // project report.
    if (auto report = runReport(*executable,
            {"claude", "daily", "--instances", "--json", "--offline", "--timezone", zone, "--no-color"}, memoryLimit,
            stopToken))
        projects = std::move(*report);
    // The dropped error may have been a cancellation, so the stop request has to be asked for
    // separately after each optional step. Without this a stopped load could go on and return a
    // report lacking detail.
    if (stopped())
        return std::unexpected(CCUsageError::cancelled);

    std::map<std::string, std::string> sessionReports;
    // An agent whose report failed gets no entry in the map, rather than an empty text.
    for (const std::string agent : {"claude", "grok"}) {
        if (auto report = runReport(*executable,
                {agent, "session", "--json", "--offline", "--timezone", zone, "--no-color"}, memoryLimit, stopToken))
            sessionReports.emplace(agent, std::move(*report));
        if (stopped())
            return std::unexpected(CCUsageError::cancelled);
    }

    const CodexSessionProjectIndex index {.home = host_.home};
    // An unsuccessful lookup becomes an empty map, so Codex usage is still reported, only without
    // these projects.
    const auto codexProjects = index.load(stopToken).value_or(std::map<std::string, std::string> {});
    if (stopped())
        return std::unexpected(CCUsageError::cancelled);

    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    return CCUsageNormalizer::normalize(*required, projects, pinnedVersion, sessionReports, codexProjects, zone, now);
}

} // namespace ContextCore
