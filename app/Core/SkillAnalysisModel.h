#pragma once

#include "ContextCore/Analysis/SkillActivitySnapshot.h"
#include "ContextCore/Analysis/SkillActivitySnapshotStore.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>

namespace Ferrowind {

// The model's part for skill activity: the last snapshot of recorded skill use, scanned or loaded
// from its store, the flag of a running scan and the store itself. (The redundancy findings live
// beside the catalog they are computed from, in the context part.) Confined to the main thread.
class SkillAnalysisModel : public QObject {
    Q_OBJECT
public:
    // `storeDirectory`: where the snapshot is kept; none for the support folder.
    explicit SkillAnalysisModel(
        std::optional<std::filesystem::path> storeDirectory = std::nullopt, QObject* parent = nullptr);

    // The last skill activity snapshot. Every assignment notifies, also of an equal snapshot: a
    // rescan that found the same is still news to the recorded-activity panel.
    const std::optional<ContextCore::SkillActivitySnapshot>& skillActivity() const { return *skillActivity_; }
    void setSkillActivity(std::optional<ContextCore::SkillActivitySnapshot> value);
    // The same snapshot for a worker thread, without a copy: every assignment makes a new one, so
    // what a worker holds never changes under it.
    using SharedSkillActivity = std::shared_ptr<const std::optional<ContextCore::SkillActivitySnapshot>>;
    const SharedSkillActivity& sharedSkillActivity() const { return skillActivity_; }

    // The skill activity scan is running.
    bool isSkillActivityLoading() const { return isSkillActivityLoading_; }
    void setIsSkillActivityLoading(bool value);

    // For worker threads: the serialised snapshot store. It may outlive this object while a worker runs.
    const std::shared_ptr<const ContextCore::SkillActivitySnapshotStore>& skillActivityStore() const
    {
        return skillActivityStore_;
    }

signals:
    void skillActivityChanged();
    void isSkillActivityLoadingChanged();

private:
    const std::shared_ptr<const ContextCore::SkillActivitySnapshotStore> skillActivityStore_;
    SharedSkillActivity skillActivity_ = std::make_shared<const std::optional<ContextCore::SkillActivitySnapshot>>();
    bool isSkillActivityLoading_ = false;
};

} // namespace Ferrowind
