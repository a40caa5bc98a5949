#pragma once

#include "ContextCore/Discovery/AIContextItem.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace Ferrowind {

class FirstFitContainer;

// One discovered context file as a row: kind icon, name, path, provider, size, "Preview" and a
// button that shows the file in the file manager. Wide when the whole row fits, compact otherwise.
class ContextFileRow : public QWidget {
    Q_OBJECT
public:
    using PreviewAction = std::function<void(const ContextCore::AIContextItem&)>;

    ContextFileRow(ContextCore::AIContextItem item, PreviewAction preview, QWidget* parent = nullptr);

    const ContextCore::AIContextItem& item() const { return item_; }
    // 0 while the wide layout is shown, 1 for the compact one.
    int layoutIndex() const;
    FirstFitContainer* layouts() const { return layouts_; }

    // The symbol and colour that stand for a kind of context file.
    static QString kindSymbol(ContextCore::AIContextKind kind);
    static QColor kindColor(ContextCore::AIContextKind kind);
    // What an unreadable import shows in place of its size, and why (its tooltip and the preview).
    static QString unreadableWord();
    static QString unreadableSentence();

private:
    QWidget* makeWideRow();
    QWidget* makeCompactRow();
    QWidget* makePreviewButton();
    QWidget* makeRevealButton();

    ContextCore::AIContextItem item_;
    PreviewAction preview_;
    FirstFitContainer* layouts_;
};

} // namespace Ferrowind
