/*
 * Builds a model cut off from the machine it runs on, and the made-up figures that tests feed into
 * it. The constructor replaces the usage read, the Devin read and the quota check with functions
 * that fail at once, and the clock with a fixed time. The free functions work upwards: usageModel
 * makes one model's figures, usageReport sums them into agents and groups those by day, and
 * usageSession wraps a single model in a session.
 */
#include "app/tests/TestSupport/UsageDeskFixture.h"

#include "app/tests/TestSupport/FakeDiscovery.h"

namespace Ferrowind::Testing {

UsageDeskFixture::UsageDeskFixture()
{
    UsageSetup usage;
    usage.loadUsage = [](bool, std::stop_token) -> std::expected<ContextCore::LocalUsageReport, std::string> {
        return std::unexpected(std::string("not read here"));
    };
    usage.loadDevin = [](std::stop_token) { return ContextCore::DevinUsage::unavailable("not read"); };
    // The result is dereferenced unchecked, so `now` must stay a valid ISO 8601 time.
    usage.clock = [] { return *ContextCore::parseISO8601(now); };
    model = std::make_unique<FerrowindModel>(FakeDiscovery().function(), false, TelemetrySetup {}, usage,
        [](ContextCore::UsageService service,
            std::stop_token) -> std::expected<ContextCore::ProviderQuotaReceipt, ContextCore::ProviderQuotaError> {
            return std::unexpected(
                ContextCore::ProviderQuotaError::requestFailed(std::string(ContextCore::menuTitle(service))));
        });
}

ContextCore::UsageModel usageModel(
    std::string name, std::uint64_t generated, std::uint64_t cacheRead, bool priced, bool fallback)
{
    ContextCore::UsageModel model;
    model.model = std::move(name);
    model.totals.outputTokens = generated;
    model.totals.cacheReadTokens = cacheRead;
    model.totals.totalTokens = generated + cacheRead;
    // One dollar per thousand generated tokens: 7000 give 7.0. Cache reads count towards the total
    // tokens but add nothing to the cost.
    model.totals.costUSD = priced ? static_cast<double>(generated) / 1000.0 : 0;
    model.priced = priced;
    model.fallback = fallback;
    return model;
}

ContextCore::LocalUsageReport usageReport(const std::vector<UsageDayRows>& days)
{
    ContextCore::LocalUsageReport report;
    report.status = "ready";
    report.provenance.engine = "ccusage";
    report.provenance.version = "20.0.24";
    report.provenance.timezone = "UTC";
    report.provenance.generatedAt = "2026-12-18T11:00:00Z";
    report.provenance.pricingComplete = true;
    for (const auto& rows : days) {
        // Rows that name the same period share one day, each adding its own agent entry to it.
        auto day = std::ranges::find(report.daily, rows.period, &ContextCore::UsageDay::period);
        if (day == report.daily.end()) {
            report.daily.push_back({.period = rows.period});
            // push_back may move the vector's storage, so the iterator is taken again from the
            // end.
            day = report.daily.end() - 1;
        }
        ContextCore::UsageAgent agent;
        agent.agent = rows.agent;
        for (const auto& model : rows.models) {
            agent.models.push_back(model);
            agent.totals.outputTokens += model.totals.outputTokens;
            agent.totals.cacheReadTokens += model.totals.cacheReadTokens;
            agent.totals.totalTokens += model.totals.totalTokens;
            agent.totals.costUSD += model.totals.costUSD;
        }
        day->agents.push_back(std::move(agent));
    }
    // Callers may pass days in any order. Text order equals date order for "yyyy-MM-dd".
    std::ranges::sort(report.daily, {}, &ContextCore::UsageDay::period);
    return report;
}

ContextCore::UsageSession usageSession(std::string id, std::string agent, std::optional<std::string> project,
    std::string lastActivity, std::uint64_t generated)
{
    ContextCore::UsageSession session;
    session.sessionID = std::move(id);
    session.agent = std::move(agent);
    session.project = std::move(project);
    session.lastActivity = std::move(lastActivity);
    session.totals.outputTokens = generated;
    session.totals.totalTokens = generated;
    session.totals.costUSD = static_cast<double>(generated) / 1000.0;
    session.models.push_back(usageModel("gpt-5", generated));
    return session;
}

} // namespace Ferrowind::Testing
