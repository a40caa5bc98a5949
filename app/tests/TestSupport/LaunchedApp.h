#pragma once

#include "app/Window/FerrowindApp.h"

#include <filesystem>
#include <memory>

namespace Ferrowind {

class SkillLibraryView;

namespace Testing {

// The real application with the real discovery, launched as a user would over `home`: HOME points
// there first, since the application reads the home folder from the environment.
std::unique_ptr<FerrowindApp> launchOver(const std::filesystem::path& home);

// Whether the launched window showed and its first refresh finished, within a minute.
bool firstRefreshFinished(const FerrowindApp& app);

// Whether the running refresh ended whole, within a minute: past its discovery half too, since a
// refresh button stays disabled until then.
bool refreshSettled(const FerrowindApp& app);

// The skill library the window shows, when its skills section shows the library.
SkillLibraryView* shownSkillLibrary(const FerrowindApp& app);

} // namespace Testing

} // namespace Ferrowind
