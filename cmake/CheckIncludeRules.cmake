# Checks that each folder of a module includes only the folders it may depend on, so the layers
# stay a one-way graph. Included at configure time, and run as a build step (cmake -P) so an edited
# include is caught by the next build, not only at the next configure.
#   -DROOT=<repository>  -DMODULE=ContextCore|app  -DSTAMP=<file written on success, optional>

# Each rule: a folder, then the folders its files may include (itself included).
set(ContextCore_RULES
  "Support:Support"
  "Discovery:Support,Discovery"
  "Skills:Support,Discovery,Skills")
foreach(_folder Usage SessionTime Telemetry Memory)
  list(APPEND ContextCore_RULES "${_folder}:Support,Discovery,Skills,${_folder}")
endforeach()
# The allowance check is asked per usage service, the type the usage screens choose it by.
list(APPEND ContextCore_RULES "Allowance:Support,Discovery,Skills,Usage,Allowance")
# The plugin action manager compares paths and finds links below the home folder as the memory
# manager does.
list(APPEND ContextCore_RULES "Plugins:Support,Discovery,Skills,Memory,Plugins")
# The issue baselines and the skills brief of the configuration audits read the redundancy findings of skill analysis,
# and the zero-invocation check reads the skill activity snapshot.
list(APPEND ContextCore_RULES "Audits:Support,Discovery,Skills,Analysis,Audits")
# The skill library manager refuses to write into agent-config's installed area, which the managed-skill
# check of the configuration audits defines.
# The cleanup planner turns the skill analysis's redundancy findings into consolidation plans.
list(APPEND ContextCore_RULES "Changes:Support,Discovery,Skills,Audits,Analysis,Changes")
# The skill analysis turns Codex's breakdowns in the local telemetry snapshot into efficiency signals.
list(APPEND ContextCore_RULES "Analysis:Support,Discovery,Skills,Telemetry,Analysis")
set(ContextCore_WHY "core folders depend downward only: Support ← Discovery ← Skills ← {Audits, Analysis, Changes, Usage, Allowance, SessionTime, Telemetry, Memory, Plugins}, and those never include each other beyond the one-way edges Telemetry ← Analysis ← Audits ← Changes, Analysis ← Changes, Usage ← Allowance and Memory ← Plugins")

set(app_SCREENS Sources Usage Diagnostics SkillLibrary Skills Cleanup SessionTime Telemetry Memory Plugins)
set(app_RULES "Core:Core" "Shell:Core,Shell")
foreach(_folder IN LISTS app_SCREENS)
  list(APPEND app_RULES "${_folder}:Core,Shell,${_folder}")
endforeach()
string(REPLACE ";" "," _screens "${app_SCREENS}")
list(APPEND app_RULES "Window:Core,Shell,Window,${_screens}")
# Build-time programs (the desktop icon's export) use the shared widgets only.
list(APPEND app_RULES "tools:Core,Shell,tools")
set(app_WHY "app layers depend downward only: Core ← Shell ← screen folders (which never include each other) ← Window")

if(NOT DEFINED ${MODULE}_RULES)
  message(FATAL_ERROR "No include rules for module ${MODULE}")
endif()

set(_failures "")
file(GLOB_RECURSE _files "${ROOT}/${MODULE}/*.h" "${ROOT}/${MODULE}/*.cpp")
foreach(_file IN LISTS _files)
  file(RELATIVE_PATH _relative "${ROOT}/${MODULE}" "${_file}")
  if(_relative MATCHES "^tests/" OR NOT _relative MATCHES "/")
    continue()
  endif()
  string(REGEX REPLACE "/.*" "" _folder "${_relative}")

  # The core never includes Qt, even when a Qt include path leaks in through the environment.
  if(MODULE STREQUAL "ContextCore")
    file(STRINGS "${_file}" _qt REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
    if(_qt)
      string(APPEND _failures "\n  ContextCore must not include Qt: ${MODULE}/${_relative}")
    endif()
  endif()

  set(_allowed "")
  foreach(_rule IN LISTS ${MODULE}_RULES)
    string(REPLACE ":" ";" _parts "${_rule}")
    list(GET _parts 0 _name)
    if(_name STREQUAL _folder)
      list(GET _parts 1 _list)
      string(REPLACE "," ";" _allowed "${_list}")
    endif()
  endforeach()
  if(NOT _allowed)
    string(APPEND _failures "\n  ${MODULE}/${_folder} is a folder with no include rule: add it to cmake/CheckIncludeRules.cmake (${MODULE}/${_relative})")
    continue()
  endif()

  # A relative include would step around the rules.
  file(STRINGS "${_file}" _relativeIncludes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]\\.\\.?/")
  if(_relativeIncludes)
    string(APPEND _failures "\n  includes are rooted at the repository (\"${MODULE}/...\"), never relative: ${MODULE}/${_relative}")
  endif()

  file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${MODULE}/")
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^[^<\"]*[<\"]${MODULE}/([^/\">]+)/.*$" "\\1" _target "${_line}")
    if(_target STREQUAL _line)
      continue()
    endif()
    list(FIND _allowed "${_target}" _found)
    if(_found EQUAL -1)
      string(REGEX REPLACE "^[^<\"]*[<\"]([^\">]*)[\">].*$" "\\1" _header "${_line}")
      string(REPLACE ";" ", " _allowedText "${_allowed}")
      string(APPEND _failures "\n  ${MODULE}/${_folder} may include only ${_allowedText}: ${MODULE}/${_relative} includes ${_header}")
    endif()
  endforeach()
endforeach()

if(_failures)
  message(FATAL_ERROR "Include rule broken (${${MODULE}_WHY}):${_failures}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
