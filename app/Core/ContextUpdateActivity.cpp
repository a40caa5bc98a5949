#include "app/Core/ContextUpdateActivity.h"

namespace Ferrowind {

std::int64_t ContextUpdateActivity::operations = 0;

} // namespace Ferrowind
