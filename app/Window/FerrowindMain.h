#pragma once

namespace Ferrowind {

// The process entry: answers "--check-ui-resources" before any application state exists, else runs
// the application. Returns the process's exit status.
namespace FerrowindMain {

int main(int argc, char** argv);

} // namespace FerrowindMain

} // namespace Ferrowind
