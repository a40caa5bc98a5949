#pragma once

#include <QLineEdit>

namespace Ferrowind {

// The screens' search box: a text field with a rounded border in the theme's colours.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    SearchField(const QString& placeholder, int minimumWidth, int maximumWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace Ferrowind
