#pragma once

#include "ContextCore/Memory/MemoryEntry.h"
#include "app/Shell/Panel.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace Ferrowind {

class FerrowindButton;
class MemoryPathText;

// The detail column of the memory screen for one document: what it is, where it lives, its agent,
// scope, access and date, the adapter note for AGENTS files, the actions that open it in the editor
// and show it in the file manager, and its identical copies, each of which selects that copy. It
// changes nothing on disk.
class MemoryInspector : public Panel {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> reveal;
        std::function<void(const ContextCore::MemoryEntry&)> select;
    };

    MemoryInspector(const ContextCore::MemoryEntry& entry, const std::vector<ContextCore::MemoryEntry>& copies,
        Actions actions, QWidget* parent = nullptr);

    const ContextCore::MemoryEntry& entry() const { return entry_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* agentLine() const { return agent_; }
    MemoryPathText* pathText() const { return path_; }
    // Null unless the file name begins with "AGENTS".
    QLabel* adapterNote() const { return adapterNote_; }
    QLabel* updatedLine() const { return updated_; }
    FerrowindButton* openButton() const { return open_; }
    FerrowindButton* revealButton() const { return reveal_; }
    // One per identical copy, in the group's order; their accessible names are the paths as shown.
    const QList<QAbstractButton*>& copyButtons() const { return copyButtons_; }

    // "Claude · Project", "Unverified agent · Global".
    static QString agentScopeLine(const ContextCore::MemoryEntry& entry);
    static bool showsAdapterNote(const QString& fileName);
    // "Updated Dec 18, 2026, 1:05 AM · not last use": the locale's abbreviated date and short time.
    static QString updatedText(const QDateTime& modified, const QLocale& locale = QLocale());

private:
    ContextCore::MemoryEntry entry_;
    QLabel* title_;
    QLabel* agent_;
    MemoryPathText* path_;
    QLabel* adapterNote_ = nullptr;
    QLabel* updated_;
    FerrowindButton* open_;
    FerrowindButton* reveal_;
    QList<QAbstractButton*> copyButtons_;
};

} // namespace Ferrowind
