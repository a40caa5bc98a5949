#pragma once

#include <QAbstractButton>

namespace QuillonUI {

// The feedback form's attachment button: a photo symbol and the file's name, or
// "Add a screenshot", on an outlined capsule 34 high.
class QNScreenshotChip : public QAbstractButton {
public:
    explicit QNScreenshotChip(QWidget* parent = nullptr);

    QString name() const { return name_; }
    // An empty name means no file is attached.
    void setName(const QString& name);
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString name_;
};

} // namespace QuillonUI
