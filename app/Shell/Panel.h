#pragma once

#include "QuillonUI/Components/QNCard.h"

namespace Ferrowind {

// The shared container screens put their content in: a kit card with the given padding.
class Panel : public QuillonUI::QNCard {
    Q_OBJECT
public:
    explicit Panel(double padding, QWidget* parent = nullptr);
};

} // namespace Ferrowind
