#pragma once

#include "app/Core/FerrowindModel.h"

#include "ContextCore/Usage/LocalUsageReport.h"

#include <memory>
#include <string>
#include <vector>

namespace Ferrowind::Testing {

// The model for the usage screens' tests: its clock pinned at 2026-12-18T12:00:00Z, a usage read
// that fails (the tests set the report themselves) and allowance checks that are never answered.
struct UsageDeskFixture {
    static constexpr std::string_view now = "2026-12-18T12:00:00Z";
    std::unique_ptr<FerrowindModel> model;

    UsageDeskFixture();
    UsageModel& usage() { return model->usage(); }
};

// One model's figures: `generated` output tokens and `cacheRead` cache reads, priced at `cost`.
ContextCore::UsageModel usageModel(
    std::string name, std::uint64_t generated, std::uint64_t cacheRead = 0, bool priced = true, bool fallback = false);

// A ready report whose days hold one agent each with its models (every day "yyyy-MM-dd").
struct UsageDayRows {
    std::string period;
    std::string agent;
    std::vector<ContextCore::UsageModel> models;
};
ContextCore::LocalUsageReport usageReport(const std::vector<UsageDayRows>& days);

// A session of `agent` in `project` (none for unattributed) last active at `lastActivity`.
ContextCore::UsageSession usageSession(std::string id, std::string agent, std::optional<std::string> project,
    std::string lastActivity, std::uint64_t generated);

} // namespace Ferrowind::Testing
