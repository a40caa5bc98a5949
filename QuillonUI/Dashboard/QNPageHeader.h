#pragma once

#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace QuillonUI {

class QNDisplay;
class QNTextView;

// The heading strip of a page: a lower-cased display title at 30 points with an optional
// description, the actions at the trailing end, both on the bottom line, and a rule along the bottom.
class QNPageHeader : public QWidget {
    Q_OBJECT
public:
    QNPageHeader(const QString& title, std::optional<QString> description, QWidget* actions = nullptr,
        QWidget* parent = nullptr);

    QNDisplay* titleView() const { return title_; }
    QNTextView* descriptionView() const { return description_; }
    // The row of actions, 8 points apart; more can be added.
    QHBoxLayout* actionsLayout() const { return actions_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QNDisplay* title_;
    QNTextView* description_ = nullptr;
    QHBoxLayout* actions_;
};

} // namespace QuillonUI
