#pragma once

#include "app/Shell/SheetDialog.h"

#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Skills/SkillDocument.h"

#include <QString>

#include <cstdint>
#include <variant>

class QVBoxLayout;

namespace Ferrowind {

class BackgroundJobs;
class FerrowindButton;

// The read-only viewer of one discovered context file: its name, source, kind, provider and path,
// and at most the first 256 KiB of its text, read off the main thread by the bounded reader, or the
// reader's refusal as a sentence. Escape and "Done" close it.
class ContextDocumentPreviewSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr std::int64_t readLimit = 262'144;

    struct Loading {
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct Failed {
        QString sentence;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using State = std::variant<Loading, ContextCore::SkillDocument, Failed>;

    // The read runs in a scope of `jobs`, the model's.
    ContextDocumentPreviewSheet(BackgroundJobs& jobs, ContextCore::AIContextItem item, QWidget* parent = nullptr);

    const ContextCore::AIContextItem& item() const { return item_; }
    const State& state() const { return state_; }
    FerrowindButton* doneButton() const { return done_; }

    // One read as the sheet does it: at the link's target when there is one, else at the path.
    static State read(const ContextCore::AIContextItem& item);

    // Opens a sheet for the item over `window`; it deletes itself when closed.
    static ContextDocumentPreviewSheet* present(
        BackgroundJobs& jobs, const ContextCore::AIContextItem& item, QWidget* window);

signals:
    void stateChanged();

private:
    void startRead();
    void setState(State state);
    void rebuildContent();

    ContextCore::AIContextItem item_;
    State state_ = Loading {};
    FerrowindButton* done_;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_;
    // The read's scope, which goes with the sheet.
    BackgroundJobs* jobs_;
};

} // namespace Ferrowind
