#pragma once

#include <QList>
#include <QWidget>

namespace Ferrowind {

// Shows the first of its arrangements whose ideal width (its size hint) fits the width it is given,
// and the last one when none fits; the others are hidden. Its height is that of the arrangement shown,
// so it asks for height-for-width.
class FirstFitContainer : public QWidget {
    Q_OBJECT
public:
    explicit FirstFitContainer(QWidget* parent = nullptr);

    // Takes ownership; arrangements are tried in the order they were added.
    void addArrangement(QWidget* arrangement);

    int count() const { return static_cast<int>(arrangements_.size()); }
    int currentIndex() const { return current_; }
    QWidget* arrangement(int index) const { return arrangements_.value(index); }

    // The index that would be shown at `width`.
    int indexForWidth(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void arrangementChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int heightOf(const QWidget* arrangement, int width);
    void arrange();

    QList<QWidget*> arrangements_;
    int current_ = -1;
};

} // namespace Ferrowind
