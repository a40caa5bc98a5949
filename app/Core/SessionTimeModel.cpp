#include "app/Core/SessionTimeModel.h"

#include "app/Core/ModelField.h"

namespace Ferrowind {

void SessionTimeModel::setIsSessionTimeLoading(bool value)
{
    ModelField::assign(this, isSessionTimeLoading_, value, &SessionTimeModel::isSessionTimeLoadingChanged);
}

} // namespace Ferrowind
