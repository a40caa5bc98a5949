#pragma once

#include "app/Shell/BoundChoiceControl.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>

class QMenu;

namespace Ferrowind {

// The drawn part of the quiet choice menu: a line of text, not a button. The menu's name in muted
// text, the chosen title in lower case, semibold and white, and a small chevron; 28 points high, 10
// points of padding at each end, never stretched. Pulls down the titles, a check mark beside each
// selected one.
class QuietChoiceMenuView : public QAbstractButton {
    Q_OBJECT
public:
    explicit QuietChoiceMenuView(const QString& title, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setEntries(const QStringList& titles);
    void setSelectedFlags(const QList<bool>& selected);
    // The first selected entry's title, "Choose" when none is selected.
    QString selectedTitle() const;
    // What the label reads: the title, then the chosen title in lower case ("range choose").
    QString labelText() const { return title_ + QStringLiteral(" ") + selectedTitle().toLower(); }
    QMenu* menu() const { return menu_; }
    // The title with each word's first letter in upper case: "date range" is announced "Date Range".
    static QString spokenTitle(const QString& title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void entryPicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();

    QString title_;
    QStringList titles_;
    QList<bool> selected_;
    QMenu* menu_;
};

// A quiet choice menu over a list of choices, writing the pick into its binding.
template <typename Value> class QuietChoiceMenu : public BoundChoiceControl<Value, QuietChoiceMenuView> {
public:
    QuietChoiceMenu(
        const QString& title, Binding<Value> selection, QList<ContextChoice<Value>> choices, QWidget* parent = nullptr)
        : BoundChoiceControl<Value, QuietChoiceMenuView>(
            std::move(selection), std::move(choices), &QuietChoiceMenuView::entryPicked, title, parent)
    {
    }
};

} // namespace Ferrowind
