#pragma once

#include "QuillonUI/Footer/QNAssistant.h"
#include "QuillonUI/Footer/QNStudioLink.h"

#include <QWidget>

class QAbstractButton;
class QPlainTextEdit;

namespace QuillonUI {

// The footer's ask row: an editable question about the product and one button per outside
// assistant, which opens that assistant with the question as it stands.
class QNAskAI : public QWidget {
public:
    QNAskAI(
        const QString& product, const QString& url, QNUrlOpener opener = qnBrowserOpener(), QWidget* parent = nullptr);

    QString question() const;
    QPlainTextEdit* questionField() const { return field_; }
    QAbstractButton* button(QNAssistant assistant) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitField();

    QNUrlOpener opener_;
    QPlainTextEdit* field_;
    QList<QAbstractButton*> buttons_;
};

} // namespace QuillonUI
