#pragma once

#include "app/Core/BackgroundJobs.h"
#include "app/Sources/ProjectsContextState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Ferrowind {

class ContentUnavailableView;
class ContextDocumentPreviewSheet;
class ContextPagination;
class FerrowindButton;
class FerrowindModel;
class ListScreenScaffold;
class ProjectRow;
class RefreshContinuityBanner;

// The projects screen: the project folders of the last discovery, searched, filtered by agent,
// sorted and paged twelve at a time, one unfolded with its agent load cards and locations, and a
// folder chooser that adds a project folder to discovery.
struct ChosenProjectFolder;

class ProjectsContextView : public QWidget {
    Q_OBJECT
public:
    // Asks the user for one folder; nothing when the user cancels.
    using FolderChooser = std::function<std::optional<QString>(QWidget* parent)>;

    explicit ProjectsContextView(FerrowindModel* model, QWidget* parent = nullptr);

    const ProjectsContextState& state() const { return state_; }
    const std::optional<ContextCore::AIContextItem>& previewItem() const { return previewItem_; }

    // The application-modal open panel; tests put a stand-in here.
    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
    static std::optional<QString> chooseWithOpenPanel(QWidget* parent);

    // Runs the folder chooser and, when a folder was chosen, adds it and refreshes.
    void chooseFolder();

    QLineEdit* searchField() const { return search_; }
    FerrowindButton* chooseFolderButton() const { return choose_; }
    FerrowindButton* clearSearchButton() const { return clear_; }
    QAbstractButton* directionButton() const { return direction_; }
    QLabel* countLabel() const { return count_; }
    ContextPagination* pagination() const;
    RefreshContinuityBanner* banner() const;
    ContentUnavailableView* emptyNotice() const;
    QList<ProjectRow*> rows() const;

    void setProvider(const QString& value);
    void setSort(ProjectSort value);
    void toggleAscending();
    void setPage(int page);
    void toggleProject(const std::string& projectID);
    void preview(const ContextCore::AIContextItem& item);

private:
    void buildControls(QVBoxLayout* column);
    void projectsChanged();
    void refresh();
    void refreshBanner();
    void showEmptyNotice(bool shown);
    void adopt(const ChosenProjectFolder& folder);

    FerrowindModel* model_;
    BackgroundJobs jobs_;
    ProjectsContextState state_;
    std::optional<ContextCore::AIContextItem> previewItem_;
    FolderChooser chooser_ = &ProjectsContextView::chooseWithOpenPanel;

    ListScreenScaffold* scaffold_ = nullptr;
    QLineEdit* search_ = nullptr;
    FerrowindButton* choose_ = nullptr;
    FerrowindButton* clear_ = nullptr;
    QAbstractButton* direction_ = nullptr;
    QLabel* count_ = nullptr;
    QList<std::function<void()>> menuRefreshers_;
};

} // namespace Ferrowind
