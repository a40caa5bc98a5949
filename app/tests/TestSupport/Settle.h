#pragma once

namespace Ferrowind {
class BackgroundJobs;
}

namespace Ferrowind::Testing {

// Lets pending work land: three rounds of deleting what was deleted later and handling posted
// events, enough for a rebuild that posts its own follow-up.
void settle();

// Waits until the pool of `jobs` has run every function it was given and what they posted back has
// landed, also the jobs those results started in turn; false when the pool is still busy after a
// minute. For a test that asserts that some work changed nothing: it knows the work is over.
[[nodiscard]] bool settleWork(BackgroundJobs& jobs);

} // namespace Ferrowind::Testing
