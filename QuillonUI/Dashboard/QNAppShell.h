#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QSplitter;
class QVariantAnimation;

namespace QuillonUI {

// One navigation row: `id` is what a tap writes into the selection (the label when none is given).
struct QNNavItem {
    QString id;
    QString label;
    std::optional<QString> systemImage;
    std::optional<qint64> count;

    QNNavItem() = default;
    QNNavItem(const QString& label, std::optional<QString> id = std::nullopt,
        std::optional<QString> systemImage = std::nullopt, std::optional<qint64> count = std::nullopt);

    friend bool operator==(const QNNavItem&, const QNNavItem&) = default;
};

// A titled (or untitled) group of rows. Its identity is the title, else the first row's id, else "".
struct QNNavSection {
    std::optional<QString> title;
    QList<QNNavItem> items;

    QString id() const;
    friend bool operator==(const QNNavSection&, const QNNavSection&) = default;
};

// The user shown at the foot of the sidebar.
struct QNShellUser {
    QString name;
    std::optional<QString> detail;
    friend bool operator==(const QNShellUser&, const QNShellUser&) = default;
};

// One row of the shell's sidebar: symbol, label and count on a rounded fill when selected.
class QNNavRow : public QAbstractButton {
    Q_OBJECT
public:
    QNNavRow(const QNNavItem& item, QWidget* parent = nullptr);

    const QNNavItem& item() const { return item_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // 0 when unselected, 1 when selected; the fill fades with the state spring.
    double selectionProgress() const { return progress_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QNNavItem item_;
    bool selected_ = false;
    double progress_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

// A dashboard frame: a sidebar (brand header, titled sections of rows, optional user) beside the
// caller's detail view. Tapping a row writes its id into the selection, which the caller owns:
// selectionChanged fires on every tap, even of the row already selected.
class QNAppShell : public QWidget {
    Q_OBJECT
public:
    QNAppShell(const QString& brand, std::optional<QPixmap> mark, QList<QNNavSection> sections,
        std::optional<QString> selection, std::optional<QNShellUser> user, QWidget* detail, QWidget* parent = nullptr);

    std::optional<QString> selection() const { return selection_; }
    void setSelection(std::optional<QString> selection);

    QList<QNNavRow*> rows() const { return rows_; }
    QWidget* sidebar() const { return sidebar_; }
    QWidget* detail() const { return detail_; }
    QSplitter* splitter() const { return splitter_; }

    // The user's initials: the first character of the first two space-separated words, as typed.
    static QString initials(const QString& name);
    // The first user-perceived character of `text` ("" when empty).
    static QString firstCharacter(const QString& text);

signals:
    void selectionChanged(const QString& id);

private:
    QWidget* buildSidebar(const QString& brand, const std::optional<QPixmap>& mark, const QList<QNNavSection>& sections,
        const std::optional<QNShellUser>& user);

    std::optional<QString> selection_;
    QList<QNNavRow*> rows_;
    QWidget* sidebar_ = nullptr;
    QWidget* detail_ = nullptr;
    QSplitter* splitter_ = nullptr;
};

} // namespace QuillonUI
