/*
 * Holds the current skill activity snapshot and the loading flag on the main thread and announces
 * their changes to observers.
 */
#include "app/Core/SkillAnalysisModel.h"

#include "app/Core/ModelField.h"

namespace Ferrowind {

SkillAnalysisModel::SkillAnalysisModel(std::optional<std::filesystem::path> storeDirectory, QObject* parent)
    : QObject(parent)
    , skillActivityStore_(std::make_shared<const ContextCore::SkillActivitySnapshotStore>(std::move(storeDirectory)))
{
}

void SkillAnalysisModel::setSkillActivity(std::optional<ContextCore::SkillActivitySnapshot> value)
{
    // Replaces the pointer and leaves the old object untouched, so a worker that copied the
    // pointer keeps a valid snapshot.
    skillActivity_ = std::make_shared<const std::optional<ContextCore::SkillActivitySnapshot>>(std::move(value));
    emit skillActivityChanged();
}

void SkillAnalysisModel::setIsSkillActivityLoading(bool value)
{
    ModelField::assign(this, isSkillActivityLoading_, value, &SkillAnalysisModel::isSkillActivityLoadingChanged);
}

} // namespace Ferrowind

#include "moc_SkillAnalysisModel.cpp"
