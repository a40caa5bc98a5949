#pragma once

#include <QLabel>

namespace Ferrowind {

// A label that wraps only when it must: its preferred width is the whole text on one line.
class WrapWhenNarrowLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapWhenNarrowLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace Ferrowind
