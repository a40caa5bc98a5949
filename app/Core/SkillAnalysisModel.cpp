#include "app/Core/SkillAnalysisModel.h"

#include "app/Core/ModelField.h"

namespace Ferrowind {

void SkillAnalysisModel::setIsSkillActivityLoading(bool value)
{
    ModelField::assign(this, isSkillActivityLoading_, value, &SkillAnalysisModel::isSkillActivityLoadingChanged);
}

} // namespace Ferrowind
