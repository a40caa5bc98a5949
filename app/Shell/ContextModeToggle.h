#pragma once

#include "app/Shell/BoundChoiceControl.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;

namespace Ferrowind {

// The drawn part of the segmented mode toggle: one segment per title, side by side, sharing the
// width. Knows nothing of values; ContextModeToggle<Value> below ties it to a binding.
class ContextModeToggleView : public QWidget {
    Q_OBJECT
public:
    // The mode toggle draws its titles lower-cased; a segmented picker (a sheet's or the inspector's
    // tabs) shows them as written.
    enum class LetterCase { lowered, asWritten };

    explicit ContextModeToggleView(const QString& title, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setEntries(const QStringList& titles);
    void setSelectedFlags(const QList<bool>& selected);
    void setLetterCase(LetterCase letterCase);
    LetterCase letterCase() const { return letterCase_; }

    int segmentCount() const { return static_cast<int>(segments_.size()); }
    QAbstractButton* segment(int index) const { return segments_.value(index); }
    // What a segment draws: its title in the toggle's letter case.
    QString shownTitle(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void segmentPicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QHBoxLayout* layout_;
    QList<QAbstractButton*> segments_;
    LetterCase letterCase_ = LetterCase::lowered;
};

// A segmented toggle over a list of choices, writing the pick into its binding. A choice is shown
// selected when its value equals the bound value (none need match).
template <typename Value> class ContextModeToggle : public BoundChoiceControl<Value, ContextModeToggleView> {
public:
    ContextModeToggle(
        const QString& title, Binding<Value> selection, QList<ContextChoice<Value>> choices, QWidget* parent = nullptr)
        : BoundChoiceControl<Value, ContextModeToggleView>(
            std::move(selection), std::move(choices), &ContextModeToggleView::segmentPicked, title, parent)
    {
    }
};

} // namespace Ferrowind
