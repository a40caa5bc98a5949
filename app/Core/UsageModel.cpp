#include "app/Core/UsageModel.h"

#include "app/Core/ModelField.h"

namespace Ferrowind {

void UsageModel::setIsUsageLoading(bool value)
{
    ModelField::assign(this, isUsageLoading_, value, &UsageModel::isUsageLoadingChanged);
}

void UsageModel::setIsDevinLoading(bool value)
{
    ModelField::assign(this, isDevinLoading_, value, &UsageModel::isDevinLoadingChanged);
}

} // namespace Ferrowind
