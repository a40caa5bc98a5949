#pragma once

#include "app/Shell/Panel.h"
#include "app/Skills/SkillLocationMap.h"

#include <QList>
#include <QString>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;

// Where the skills come from: the records' routes gathered into folders, five folders a page. A
// folder opens into its routes, each traced from the path an agent uses to the stored file, eight
// at a time. Two buttons per folder hand record ids to the host: show the folder's sources, or
// compare their matching copies elsewhere. Widgets exist only for the page and the opened folders.
class SkillLocationMapView : public Panel {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const QString& locationID, const std::set<std::string>& recordIDs)>;
    using OnReviewCopies = std::function<void(const std::set<std::string>& recordIDs)>;

    SkillLocationMapView(std::vector<ContextCore::SkillRecord> records, OnSelect onSelect,
        OnReviewCopies onReviewCopies, QWidget* parent = nullptr);

    // New records send the map back to its first page with eight routes per folder; the same
    // records change nothing.
    void setRecords(std::vector<ContextCore::SkillRecord> records);
    const std::vector<ContextCore::SkillRecord>& records() const { return records_; }
    const std::vector<SkillLocationMap::Location>& locations() const { return locations_; }
    const SkillLocationMap::Paging& paging() const { return paging_; }

    // The parts a test drives or reads.
    // The location rows of the page, in order.
    QList<QWidget*> locationRows() const;
    // Null unless there are more than five locations.
    QWidget* pagingRow() const { return pagingRow_; }
    FerrowindButton* previousButton() const { return previous_; }
    FerrowindButton* nextButton() const { return next_; }
    QLabel* pageLabel() const { return pageLabel_; }
    QLabel* emptyLabel() const { return empty_; }

    void setLocationOpen(const std::string& locationID, bool open);
    bool isLocationOpen(const std::string& locationID) const;
    void showMoreRoutes(const std::string& locationID);
    void previousPage();
    void nextPage();

private:
    void rebuild();
    QWidget* locationRow(const SkillLocationMap::Location& location);
    QWidget* locationContent(const SkillLocationMap::Location& location);
    QWidget* routeRow(const SkillLocationMap::Route& route);

    std::vector<ContextCore::SkillRecord> records_;
    OnSelect onSelect_;
    OnReviewCopies onReviewCopies_;
    std::vector<SkillLocationMap::Location> locations_;
    std::set<std::string> duplicateIDs_;
    SkillLocationMap::Paging paging_;
    // The rows on screen that are open; a row that leaves the screen forgets it.
    std::set<std::string> open_;

    QVBoxLayout* rows_ = nullptr;
    QWidget* pagingRow_ = nullptr;
    FerrowindButton* previous_ = nullptr;
    FerrowindButton* next_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* empty_ = nullptr;
};

} // namespace Ferrowind
