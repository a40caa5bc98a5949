#pragma once

namespace Ferrowind {

// Runs the application; returns the process exit status.
int runFerrowind(int argc, char** argv);

} // namespace Ferrowind
