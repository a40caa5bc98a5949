#pragma once

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace QuillonUI {

// A consent box beside its sentence, which ends in an underlined "Privacy" link. Only the box
// toggles; the link opens the privacy page.
class QNConsentCheck : public QWidget {
    Q_OBJECT
public:
    QNConsentCheck(const QString& copy, const QUrl& privacyUrl, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    QString copy() const { return copy_; }
    QUrl privacyUrl() const { return privacyUrl_; }
    QAbstractButton* box() const { return box_; }
    QLabel* line() const { return line_; }
    // The sentence as rich text: the copy, a space, and the underlined link in the text colour.
    QString consentLine() const;

signals:
    void toggled(bool on);

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    QString copy_;
    QUrl privacyUrl_;
    QAbstractButton* box_;
    QLabel* line_;
};

} // namespace QuillonUI
