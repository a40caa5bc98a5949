#include "app/Core/AllowanceModel.h"

#include "app/Core/ModelField.h"

namespace Ferrowind {

void AllowanceModel::setIsQuotaLoading(bool value)
{
    ModelField::assign(this, isQuotaLoading_, value, &AllowanceModel::isQuotaLoadingChanged);
}

} // namespace Ferrowind
