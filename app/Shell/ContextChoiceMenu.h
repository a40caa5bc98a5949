#pragma once

#include "app/Shell/Binding.h"
#include "app/Shell/ContextChoice.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>

class QMenu;

namespace Ferrowind {

// The drawn part of the compact choice menu: a fixed-width control showing a small caption and the
// chosen title, which pulls down a menu of the titles with a check mark beside the selected ones.
class ContextChoiceMenuView : public QAbstractButton {
    Q_OBJECT
public:
    ContextChoiceMenuView(const QString& title, int width, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setEntries(const QStringList& titles);
    void setSelectedFlags(const QList<bool>& selected);

    // The first selected entry's title, "Choose" when none is selected.
    QString selectedTitle() const;

    QMenu* menu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void entryPicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();

    QString title_;
    int width_;
    QStringList titles_;
    QList<bool> selected_;
    QMenu* menu_;
};

// A choice menu over a list of choices, writing the pick into its binding.
template <typename Value> class ContextChoiceMenu : public ContextChoiceMenuView {
public:
    ContextChoiceMenu(const QString& title, Binding<Value> selection, QList<ContextChoice<Value>> choices, int width,
        QWidget* parent = nullptr)
        : ContextChoiceMenuView(title, width, parent)
        , selection_(std::move(selection))
        , choices_(std::move(choices))
    {
        QStringList titles;
        for (const auto& choice : choices_)
            titles.append(choice.title);
        setEntries(titles);
        QObject::connect(this, &ContextChoiceMenuView::entryPicked, this, [this](int index) {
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
