#pragma once

#include <QString>

#include <optional>

namespace Ferrowind {

// Finds the kit's resource bundle and registers its ten fonts for this process. Answers the
// resource self-check and, in normal runs, makes sure the fonts exist before the first screen draws.
class ContextUIResources {
public:
    ContextUIResources() = delete;

    // registerFonts(fontBundle()), computed once per process on first access (thread-safe).
    static bool loaded();

    // The folder "QuillonUI_QuillonUI.bundle" beside the running executable (its real path, never
    // argument 0), when it is a folder.
    static std::optional<QString> fontBundle();

    // True when every one of the kit's ten font files is in the bundle's "Fonts" folder, holds a
    // font, and is registered for this process. All files are validated before any is registered.
    static bool registerFonts(const std::optional<QString>& bundle);
};

} // namespace Ferrowind
