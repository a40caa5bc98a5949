#pragma once

namespace QuillonUI::Testing {

// Draws the kit's symbols from the pinned Lucide icons in FERROWIND_TOOLS_DIR, as the application
// does (the footer's symbols: "photo", "sparkles", "arrow.up.right", "xmark", "square",
// "checkmark.square.fill").
void installLucideSymbols();

} // namespace QuillonUI::Testing
