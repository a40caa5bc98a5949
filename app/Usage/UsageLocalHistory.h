#pragma once

#include "ContextCore/Skills/EvidenceQuality.h"
#include "ContextCore/Usage/LocalUsageReport.h"

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace Ferrowind {

class FerrowindModel;
class UsageModel;

// The usage desk's two pieces on the local history of the selected service: the panel with its
// headline figures, evidence and refresh button, and the lines on where every number comes from.
// Both are built from the model when the desk draws them and keep no state.
namespace UsageLocalHistory {

// The figures of the current choices (the model's usage slice, which the desk takes from the one
// dashboard of its drawing) hold at least one observation.
using Slice = std::optional<ContextCore::UsageSlice>;
bool hasData(const Slice& slice);
// A kept report beside a failed or stale read; never for Devin.
bool isPartial(const UsageModel& usage);
// Unavailable without data, partial or derived with it; never measured.
ContextCore::EvidenceQuality evidence(const UsageModel& usage, const Slice& slice);
// What the panel says instead of figures when there are none.
QString emptyMessage(const UsageModel& usage);
// The first 24 characters of a source fingerprint and "…", also when it is shorter.
QString sourceID(const std::string& fingerprint);

// The local history panel: "LOCAL HISTORY" and its evidence badge, the headline, the facts or the
// empty message, the source and the refresh button.
QWidget* panel(FerrowindModel& model, const Slice& slice);
// The labelled source lines: local report, allowance, collector, network and collection.
QWidget* sourceDetails(FerrowindModel& model);

} // namespace UsageLocalHistory

} // namespace Ferrowind
