#include "app/Core/ConfigurationHealthModel.h"

#include "app/Core/ModelField.h"

namespace Ferrowind {

void ConfigurationHealthModel::setIsVerifyingConfigurationIssues(bool value)
{
    ModelField::assign(
        this, isVerifyingConfigurationIssues_, value, &ConfigurationHealthModel::isVerifyingConfigurationIssuesChanged);
}

} // namespace Ferrowind
