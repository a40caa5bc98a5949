// The configuration health view over 5,000 zero-invocation issues (5,000 auto-invocable Codex skills
// that the scanned history never used): from construction to the first frame painted in a scroll
// area of the window's size, and the memory that costs. Offscreen.
#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/ConfigurationHealthView.h"
#include "app/Shell/FerrowindTheme.h"

#include "ContextCore/Audits/SkillActivityFindings.h"

#include "QuillonUI/Components/QNPalette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

using namespace Ferrowind;
using ContextCore::AgentRuntime;

namespace {

constexpr int skillCount = 5000;

// Each record has one exposed Codex policy with automatic invocation and a distinct path as its
// id, so the findings can give one issue per skill. The benchmark checks that count before it
// measures.
ContextCore::ConfigurationHealthReport zeroInvocationReport()
{
    std::vector<ContextCore::SkillRecord> records;
    records.reserve(skillCount);
    for (int i = 0; i < skillCount; ++i) {
        ContextCore::SkillRecord record;
        record.id = "/home/bench/.codex/skills/skill-" + std::to_string(i) + "/SKILL.md";
        record.name = "skill-" + std::to_string(i);
        record.description = "Skill number " + std::to_string(i) + ".";
        ContextCore::SkillRuntimePolicy policy;
        policy.runtime = AgentRuntime::codex;
        policy.mode = ContextCore::InvocationMode::automatic;
        policy.isExposed = true;
        record.policies.push_back(policy);
        ContextCore::SkillExposure exposure;
        exposure.logicalPath = record.id;
        exposure.resolvedPath = record.id;
        record.exposures.push_back(exposure);
        records.push_back(std::move(record));
    }
    ContextCore::SkillActivitySnapshot snapshot;
    // The snapshot covers 12 Codex files and holds no invocation, which makes each skill one that
    // a scanned history never used.
    snapshot.coverage.push_back({.runtime = AgentRuntime::codex, .files = 12});
    auto findings = ContextCore::SkillActivityFindings::zeroInvocations(records, snapshot);
    std::vector<std::string> scanned;
    // Copies the paths while findings.files is still whole; the call below moves it into the
    // report.
    for (const auto& file : findings.files)
        scanned.push_back(file.path);
    return ContextCore::ConfigurationHealthReport::make(
        std::move(findings.issues), std::move(scanned), {}, std::move(findings.files));
}

// The first two fields of statm are total and resident pages; the first is read only to reach the
// second. With 4,096-byte pages the factor is 4, so 300 resident pages give 1,200 KiB.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The model, the report and the frame are made once outside the loop, so the time and the memory
// are those of the view, its scroll area and the painting.
void BM_FirstPaintOf5000Issues(benchmark::State& state)
{
    FerrowindModel model;
    const auto report = zeroInvocationReport();
    // After SkipWithError() the loop below runs no iteration, so a wrong count gives an error and
    // not a misleading time.
    if (report.issues.size() != skillCount)
        state.SkipWithError("the findings did not give one issue per skill");
    QImage frame(1180, 740, QImage::Format_ARGB32_Premultiplied);
    long memory = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        auto area = std::make_unique<QScrollArea>();
        area->setWidgetResizable(true);
        // The scroll area takes ownership of the view, so resetting the area also deletes it.
        area->setWidget(new ConfigurationHealthView(&model, report, AgentRuntime::codex));
        QuillonUI::qnTheme(area.get(), FerrowindTheme::palette());
        area->resize(frame.size());
        area->show();
        QPainter painter(&frame);
        // render() paints into the image at once, so the first frame is timed without waiting for
        // an event loop to deliver a paint event.
        area->render(&painter);
        painter.end();
        // Overwritten in each iteration: the counter shows the growth of the last one.
        memory = residentKiB() - before;
        state.PauseTiming();
        area.reset();
        // No event loop runs here to carry out deleteLater(), so the pending deletions are sent by
        // hand. Otherwise they would pile up over the ten iterations and count in later memory
        // readings.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["resident_KiB_added"] = static_cast<double>(memory);
}
BENCHMARK(BM_FirstPaintOf5000Issues)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this must come first.
    // It also replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
