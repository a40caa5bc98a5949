#pragma once

#include "ContextCore/Plugins/PluginActionManager.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Shell/SheetDialog.h"

#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;

// The read-only list of earlier plugin actions, newest first, as the manager reads its receipts;
// read once each time the sheet is shown. It offers no restore or repeat.
class PluginHistorySheet : public SheetDialog {
    Q_OBJECT
public:
    // The history is read in a scope of `jobs`.
    PluginHistorySheet(
        BackgroundJobs& jobs, std::shared_ptr<ContextCore::PluginActionManager> manager, QWidget* parent = nullptr);

    const std::vector<ContextCore::PluginActionReceipt>& receipts() const { return receipts_; }
    const std::optional<QString>& failure() const { return failure_; }
    bool isLoaded() const { return loaded_; }
    FerrowindButton* doneButton() const { return done_; }
    // Every text of the list, top to bottom; "—" stands for each divider.
    QStringList texts() const;

    // "Claude · user · 12/18/26 12:30 AM".
    static QString detailLine(const ContextCore::PluginActionReceipt& receipt, const QLocale& locale = QLocale());

signals:
    void loadedChanged();

private:
    void rebuild();

    std::vector<ContextCore::PluginActionReceipt> receipts_;
    std::optional<QString> failure_;
    bool loaded_ = false;
    QWidget* list_ = nullptr;
    FerrowindButton* done_ = nullptr;
    BackgroundJobs jobs_;
};

} // namespace Ferrowind
