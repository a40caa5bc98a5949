#pragma once

#include "ContextCore/Usage/LocalUsageReport.h"

namespace Ferrowind::Bench {

// A usage report at the 40 MiB scale: three years of days up to 2026-06-15, three agents of eight
// models each, 40,000 sessions.
ContextCore::LocalUsageReport largeUsageReport();

} // namespace Ferrowind::Bench
