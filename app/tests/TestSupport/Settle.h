#pragma once

namespace Ferrowind::Testing {

// Lets pending work land: three rounds of deleting what was deleted later and handling posted
// events, enough for a rebuild that posts its own follow-up.
void settle();

} // namespace Ferrowind::Testing
