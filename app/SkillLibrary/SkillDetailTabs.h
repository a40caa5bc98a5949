#pragma once

#include "ContextCore/Skills/SkillRecord.h"

class QWidget;

namespace Ferrowind {

class SkillLibraryState;

// The inspector's Content and Access tabs. They change no file: reading fills the state's
// document, editing opens the editor on it, and link removal goes through the change road.
namespace SkillDetailTabs {

// The Overview's recorded-activity section and the management actions of a skill editable here.
QWidget* activity(SkillLibraryState& state, const ContextCore::SkillRecord& record, int width);
QWidget* actions(SkillLibraryState& state, const ContextCore::SkillRecord& record, int width);

QWidget* content(SkillLibraryState& state, const ContextCore::SkillRecord& record, int width);
QWidget* access(SkillLibraryState& state, const ContextCore::SkillRecord& record, int width);

} // namespace SkillDetailTabs

} // namespace Ferrowind
