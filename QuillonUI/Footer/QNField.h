#pragma once

#include <QObject>

class QLineEdit;

namespace QuillonUI {

// The footer forms' text-field look: sans at 15 on a background-coloured capsule or rounded
// rectangle with a one-point input-coloured outline. Follows the palette in effect.
class QNField : public QObject {
public:
    // Styles `field` now and after every theme change; the look is owned by the field.
    static QNField* apply(QLineEdit* field, bool capsule);

    bool capsule() const { return capsule_; }
    // The style sheet for `field` under its palette.
    static QString styleSheet(const QLineEdit* field, bool capsule);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QNField(QLineEdit* field, bool capsule);
    void restyle();

    QLineEdit* field_;
    bool capsule_;
};

} // namespace QuillonUI
