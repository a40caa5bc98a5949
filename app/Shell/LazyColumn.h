#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace Ferrowind {

// A column of many rows inside a screen's scroll view that makes widgets only for the rows in or
// near the visible part and deletes the others, so a list of thousands costs a screenful of
// widgets. Rows not yet measured count at the average height of those measured. Rows are built by
// a factory from their index; a row that changes its height (unfolds) moves the rows below it.
class LazyColumn : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(int index)>;

    explicit LazyColumn(int spacing, QWidget* parent = nullptr);

    void setFactory(Factory factory);
    // Replaces every row: the built ones go and `count` rows are measured afresh.
    void reset(int count);
    int count() const { return static_cast<int>(heights_.size()); }

    // The rows built now, in index order; null for a row that is not built.
    QList<QWidget*> builtRows() const;
    QWidget* builtRow(int index) const;
    // The top of a row in the column (estimated until the rows above it were built).
    int rowTop(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rows within this distance above and below the visible part are built too.
    static constexpr int overscan = 400;

    void attach();
    void scheduleArrange();
    void arrange();
    int heightAt(int index) const;
    int measure(QWidget* row, int width) const;
    int totalHeight() const;
    std::vector<int> offsets() const;
    std::pair<int, int> visibleRange(const std::vector<int>& tops) const;

    int spacing_;
    Factory factory_;
    // Measured heights at measuredWidth_; -1 for rows not measured yet.
    std::vector<int> heights_;
    int measuredWidth_ = -1;
    int estimate_ = 120;
    std::map<int, QWidget*> built_;
    QPointer<QScrollArea> scroll_;
    QList<QPointer<QWidget>> watched_;
    bool arranging_ = false;
    bool scheduled_ = false;
};

} // namespace Ferrowind
