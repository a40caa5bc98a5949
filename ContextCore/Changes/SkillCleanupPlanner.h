#pragma once

#include "ContextCore/Skills/SkillArchive.h"

namespace ContextCore {

// The cleanup planner's functions.
namespace SkillCleanupPlanner {

using SkillArchive::archiveFolderNames;
using SkillArchive::isArchived;
using SkillArchive::isArchivedPath;

} // namespace SkillCleanupPlanner

} // namespace ContextCore
