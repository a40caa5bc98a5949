#pragma once

#include "app/Shell/Binding.h"
#include "app/Shell/ContextChoice.h"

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
    explicit ContextModeToggleView(const QString& title, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setEntries(const QStringList& titles);
    void setSelectedFlags(const QList<bool>& selected);

    int segmentCount() const { return static_cast<int>(segments_.size()); }
    QAbstractButton* segment(int index) const { return segments_.value(index); }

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
};

// A segmented toggle over a list of choices, writing the pick into its binding. A choice is shown
// selected when its value equals the bound value (none need match).
template <typename Value> class ContextModeToggle : public ContextModeToggleView {
public:
    ContextModeToggle(
        const QString& title, Binding<Value> selection, QList<ContextChoice<Value>> choices, QWidget* parent = nullptr)
        : ContextModeToggleView(title, parent)
        , selection_(std::move(selection))
        , choices_(std::move(choices))
    {
        QStringList titles;
        for (const auto& choice : choices_)
            titles.append(choice.title);
        setEntries(titles);
        QObject::connect(this, &ContextModeToggleView::segmentPicked, this, [this](int index) {
            if (index >= 0 && index < choices_.size())
                selection_.set(choices_[index].value);
            refresh();
        });
        refresh();
    }

    // Re-reads the binding whenever `sender` emits `signal` (the bound value changed elsewhere).
    template <typename Sender, typename Signal>
    void refreshWhen(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, this, [this] { refresh(); });
    }

    // Re-reads the binding.
    void refresh()
    {
        const Value current = selection_.get();
        QList<bool> selected;
        for (const auto& choice : choices_)
            selected.append(choice.value == current);
        setSelectedFlags(selected);
    }

private:
    Binding<Value> selection_;
    QList<ContextChoice<Value>> choices_;
};

} // namespace Ferrowind
