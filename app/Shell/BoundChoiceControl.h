#pragma once

#include "app/Shell/Binding.h"
#include "app/Shell/ContextChoice.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <utility>

namespace Ferrowind {

// Ties a drawn choice control (a `View` that shows titles with selection flags and signals the index
// picked) to a binding over a list of choices. A pick writes that choice's value into the binding;
// a choice is shown selected when its value equals the bound value (none need match).
template <typename Value, typename View> class BoundChoiceControl : public View {
public:
    // Re-reads the binding whenever `sender` emits `signal` (the bound value changed elsewhere).
    template <typename Sender, typename Signal> void refreshWhen(const Sender* sender, Signal signal)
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
        this->setSelectedFlags(selected);
    }

protected:
    template <typename... ViewArguments>
    BoundChoiceControl(Binding<Value> selection, QList<ContextChoice<Value>> choices, void (View::*picked)(int),
        ViewArguments&&... viewArguments)
        : View(std::forward<ViewArguments>(viewArguments)...)
        , selection_(std::move(selection))
        , choices_(std::move(choices))
    {
        QStringList titles;
        for (const auto& choice : choices_)
            titles.append(choice.title);
        this->setEntries(titles);
        QObject::connect(this, picked, this, [this](int index) {
            if (index >= 0 && index < choices_.size())
                selection_.set(choices_[index].value);
            refresh();
        });
        refresh();
    }

private:
    Binding<Value> selection_;
    QList<ContextChoice<Value>> choices_;
};

} // namespace Ferrowind
