#pragma once

#include "ContextCore/Discovery/AIContextFolderRanking.h"
#include "ContextCore/Discovery/AIContextProject.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace Ferrowind {

// The unfolded part of a project row: each agent's start-up estimate and the folders whose files
// reach the project, one of which can be unfolded to list its files.
class ProjectDetail : public QWidget {
    Q_OBJECT
public:
    using Preview = std::function<void(const ContextCore::AIContextItem&)>;

    ProjectDetail(const ContextCore::AIContextProject& project, std::vector<ContextCore::AIContextFolderRanking> loads,
        Preview preview, QWidget* parent = nullptr);

    const std::optional<std::string>& expandedLocation() const { return expandedLocation_; }
    // Unfolds the location, or folds it when it is the unfolded one.
    void toggleLocation(const std::string& locationID);
    // Carries the unfolded location over to a detail rebuilt for the same project.
    void setExpandedLocation(const std::optional<std::string>& locationID);

    static QString scopeWord(ContextCore::AIContextProjectLocationScope scope);
    static QColor scopeColor(ContextCore::AIContextProjectLocationScope scope);

private:
    void rebuildLocations();
    QWidget* locationBlock(const ContextCore::AIContextProjectLocation& location);

    ContextCore::AIContextProject project_;
    std::vector<ContextCore::AIContextFolderRanking> loads_;
    Preview preview_;
    std::optional<std::string> expandedLocation_;
    QVBoxLayout* locations_ = nullptr;
};

} // namespace Ferrowind
