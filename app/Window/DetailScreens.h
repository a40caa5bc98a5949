#pragma once

class QWidget;

namespace Ferrowind {

class FerrowindModel;

// The screens the root view and the Sources hub create, one function each, so that each screen is
// wired in at one place. Every call makes a fresh screen, whose view state starts anew.
namespace DetailScreens {

QWidget* makeUsageDesk(FerrowindModel& model);
QWidget* makeSkillsLedger(FerrowindModel& model);
QWidget* makeMemoryLibrary(FerrowindModel& model);
QWidget* makeProjectsContext(FerrowindModel& model);
QWidget* makeTelemetry(FerrowindModel& model);
QWidget* makeSourceInventory(FerrowindModel& model);
QWidget* makeCoverage(FerrowindModel& model);
// The skills section's plugins mode.
QWidget* makePluginInventory(FerrowindModel& model);

} // namespace DetailScreens

} // namespace Ferrowind
