#pragma once

#include "ContextCore/Discovery/AIContextFolderRanking.h"
#include "ContextCore/Discovery/AIContextProject.h"

#include "app/Shell/Panel.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace Ferrowind {

class FirstFitContainer;
class HeaderButton;
class ProjectDetail;

// One project of the projects screen: a header that folds and unfolds it (name, path, agents,
// file count and size) and, unfolded, the project's detail.
class ProjectRow : public Panel {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using Preview = std::function<void(const ContextCore::AIContextItem&)>;

    ProjectRow(const ContextCore::AIContextProject& project, std::vector<ContextCore::AIContextFolderRanking> loads,
        bool expanded, Action toggle, Preview preview, QWidget* parent = nullptr);

    const ContextCore::AIContextProject& project() const { return project_; }
    bool isExpanded() const { return expanded_; }
    HeaderButton* header() const { return header_; }
    ProjectDetail* detail() const { return detail_; }
    // 0 while the agent names show beside the size, 1 when the row is too narrow for them.
    int rightBlockIndex() const;

    // "Claude · Codex".
    static QString providerNames(const ContextCore::AIContextProject& project);
    // "3 files found", in the locale's integer format.
    static QString fileCount(const ContextCore::AIContextProject& project);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* projectSize(QWidget* parent) const;
    // Shows the agent names only while the whole path fits beside them: the names go first.
    void fitRightBlock();

    ContextCore::AIContextProject project_;
    bool expanded_;
    HeaderButton* header_ = nullptr;
    FirstFitContainer* rightBlock_ = nullptr;
    QWidget* withNames_ = nullptr;
    QWidget* sizeOnly_ = nullptr;
    QWidget* chevron_ = nullptr;
    QWidget* folder_ = nullptr;
    QWidget* name_ = nullptr;
    QWidget* path_ = nullptr;
    ProjectDetail* detail_ = nullptr;
};

} // namespace Ferrowind
