# ferrowind_include_rules(TARGET MODULE): check that the folders of MODULE include only what
# cmake/CheckIncludeRules.cmake allows, at configure time and again before TARGET builds. The build
# step re-runs whenever a file of the module changes, so a wrong include fails the next build with
# the rule's message.
function(ferrowind_include_rules target module)
  # In this function's scope, so the script's variables stay here; a broken rule stops the configure.
  set(ROOT ${FERROWIND_ROOT})
  set(MODULE ${module})
  set(STAMP "")
  include(${FERROWIND_ROOT}/cmake/CheckIncludeRules.cmake)

  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${FERROWIND_ROOT}/${module}/*.h ${FERROWIND_ROOT}/${module}/*.cpp)
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}IncludeRules.stamp)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${FERROWIND_ROOT} -DMODULE=${module} -DSTAMP=${_stamp}
            -P ${FERROWIND_ROOT}/cmake/CheckIncludeRules.cmake
    DEPENDS ${_files} ${FERROWIND_ROOT}/cmake/CheckIncludeRules.cmake
    COMMENT "Checking the include rules of ${module}"
    VERBATIM)
  add_custom_target(${target}IncludeRules DEPENDS ${_stamp})
  add_dependencies(${target} ${target}IncludeRules)
endfunction()
