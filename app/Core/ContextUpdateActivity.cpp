/*
 * Defines the shared operation count, which starts at zero: nothing running.
 */
#include "app/Core/ContextUpdateActivity.h"

namespace Ferrowind {

std::int64_t ContextUpdateActivity::operations_ = 0;

} // namespace Ferrowind
