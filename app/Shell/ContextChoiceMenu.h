#pragma once

#include "app/Shell/BoundChoiceControl.h"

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
    // The selected title as drawn: whole when it fits the room the control leaves it, else its
    // compact title (by entry position) when it has one, cut at the end when even that is too long.
    QString shownTitle() const;
    void setCompactTitles(const QStringList& titles);

    QMenu* menu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void entryPicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();
    int titleLeft() const;
    int titleWidth() const;

    QString title_;
    int width_;
    QStringList titles_;
    QList<bool> selected_;
    QMenu* menu_;
    QStringList compactTitles_;
};

// A choice menu over a list of choices, writing the pick into its binding.
template <typename Value> class ContextChoiceMenu : public BoundChoiceControl<Value, ContextChoiceMenuView> {
public:
    ContextChoiceMenu(const QString& title, Binding<Value> selection, QList<ContextChoice<Value>> choices, int width,
        QWidget* parent = nullptr)
        : BoundChoiceControl<Value, ContextChoiceMenuView>(
            std::move(selection), std::move(choices), &ContextChoiceMenuView::entryPicked, title, width, parent)
    {
    }
};

} // namespace Ferrowind
