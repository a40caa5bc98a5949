#include "app/Core/TelemetryModel.h"

#include "app/Core/ModelField.h"

namespace Ferrowind {

void TelemetryModel::setIsTelemetryLoading(bool value)
{
    ModelField::assign(this, isTelemetryLoading_, value, &TelemetryModel::isTelemetryLoadingChanged);
}

} // namespace Ferrowind
