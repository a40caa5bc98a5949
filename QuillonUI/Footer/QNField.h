#pragma once

#include <QObject>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace QuillonUI {

// The footer forms' text-field look: sans at 15 on a background-coloured capsule or rounded
// rectangle with a one-point input-coloured outline. Follows the palette in effect.
class QNField : public QObject {
public:
    // Styles `field` now and after every theme change; the look is owned by the field.
    static QNField* apply(QLineEdit* field, bool capsule);
    // The rounded form on a multi-line field.
    static QNField* apply(QPlainTextEdit* field);

    bool capsule() const { return capsule_; }
    // The style sheet for `field` under its palette.
    static QString styleSheet(const QWidget* field, bool capsule);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QNField(QWidget* field, bool capsule);
    void restyle();

    QWidget* field_;
    bool capsule_;
};

} // namespace QuillonUI
