#pragma once

#include "ContextCore/Skills/EvidenceQuality.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class Disclosure;
class FerrowindButton;
class FerrowindModel;
class RefreshBannerSlot;
class RefreshContinuityBanner;
class SymbolView;

// The Diagnostics tab of the Sources hub: how far the last scan reached and what it left out, the
// folders the user added to discovery (add and remove), and a fixed table of how strong the
// evidence is for each agent runtime. Its only change is the list of added folders.
class CoverageView : public QWidget {
    Q_OBJECT
public:
    // Asks the user for folders; empty when the user cancels.
    using FoldersChooser = std::function<QStringList(QWidget* parent)>;

    explicit CoverageView(FerrowindModel* model, QWidget* parent = nullptr);

    void setFoldersChooser(FoldersChooser chooser) { chooser_ = std::move(chooser); }
    static QStringList chooseWithOpenPanel(QWidget* parent);

    // Runs the chooser; the chosen folders join discovery and a refresh starts.
    void addFolders();
    // Takes an added folder out of discovery and starts a refresh.
    void removeFolder(const QString& path);

    // One fact tile: the value above its label.
    static QWidget* fact(const QString& value, const QString& label);
    // One row of the evidence table.
    static QWidget* adapter(const QString& runtime, const QString& evidence, ContextCore::EvidenceQuality quality);

    QLabel* statusLabel() const { return status_; }
    SymbolView* statusSymbol() const { return statusSymbol_; }
    FerrowindButton* addFolderButton() const { return add_; }
    RefreshContinuityBanner* banner() const;
    Disclosure* coverageDisclosure() const { return disclosure_; }
    // The diagnostics view of each agent goes here.
    QVBoxLayout* agentDiagnosticsHost() const { return agentDiagnostics_; }
    QWidget* coverageSection() const { return section_; }

private:
    void refresh();
    void refreshStatus();
    void refreshBanner();
    void rebuildSection();
    QWidget* coverageContent();
    QWidget* scannedRoots();
    QWidget* addedFolders();
    QWidget* coverageNotes();
    QWidget* evidenceBoundaries();

    FerrowindModel* model_;
    FoldersChooser chooser_ = &CoverageView::chooseWithOpenPanel;
    bool coverageExpanded_ = false;

    QLabel* status_ = nullptr;
    SymbolView* statusSymbol_ = nullptr;
    FerrowindButton* add_ = nullptr;
    RefreshBannerSlot* bannerSlot_ = nullptr;
    QVBoxLayout* agentDiagnostics_ = nullptr;
    QVBoxLayout* sectionHost_ = nullptr;
    QWidget* section_ = nullptr;
    Disclosure* disclosure_ = nullptr;
};

} // namespace Ferrowind
