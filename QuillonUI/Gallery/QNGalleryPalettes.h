#pragma once

#include "QuillonUI/Components/QNPalette.h"

namespace QuillonUI {

// The gallery's two palette variants: copies of `palette` with only their colours replaced.
QNPalette qnShowcasePalette(const QNPalette& palette); // the dark stage
QNPalette qnOverPhotoPalette(const QNPalette& palette); // text over a photograph

} // namespace QuillonUI
