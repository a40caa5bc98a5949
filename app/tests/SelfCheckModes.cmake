# Runs the real ferrowind binary in its two self-check modes and compares the exact output.
#   cmake -DFERROWIND=<binary> -DWORK=<scratch folder> -P SelfCheckModes.cmake
# The environment is built for each run: a temporary HOME, no display, and no platform plugin
# chosen unless the case says so.

if(NOT FERROWIND OR NOT WORK)
  message(FATAL_ERROR "FERROWIND and WORK are required")
endif()

get_filename_component(binary_dir ${FERROWIND} DIRECTORY)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(failures 0)

function(expect name expected_rc expected_out expected_err)
  set(options ${ARGN})
  cmake_parse_arguments(RUN "" "BINARY;PLATFORM;DIRECTORY" "ARGS" ${options})
  if(NOT RUN_BINARY)
    set(RUN_BINARY ${FERROWIND})
  endif()
  set(env HOME=${WORK}/home XDG_CONFIG_HOME=${WORK}/home/.config XDG_DATA_HOME=${WORK}/home/.local/share
          XDG_RUNTIME_DIR=${WORK}/runtime PATH=/usr/bin:/bin LANG=C.UTF-8)
  if(RUN_PLATFORM)
    list(APPEND env QT_QPA_PLATFORM=${RUN_PLATFORM})
  endif()
  file(MAKE_DIRECTORY ${WORK}/runtime)
  if(NOT RUN_DIRECTORY)
    set(RUN_DIRECTORY ${WORK})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM ${env}
            ${RUN_BINARY} ${RUN_ARGS}
    WORKING_DIRECTORY ${RUN_DIRECTORY}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT "${rc}" STREQUAL "${expected_rc}" OR NOT "${out}" STREQUAL "${expected_out}" OR NOT "${err}" STREQUAL "${expected_err}")
    message(SEND_ERROR "${name}: exit ${rc} (expected ${expected_rc})\n  stdout [${out}] expected [${expected_out}]\n  stderr [${err}] expected [${expected_err}]")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  else()
    message(STATUS "ok: ${name}")
  endif()
endfunction()

set(loaded "Ferrowind UI resources loaded\n")
set(missing "Ferrowind UI resources missing or invalid\n")
set(verified "Ferrowind app startup verified\n")

expect("resources, no display" 0 "${loaded}" "" ARGS --check-ui-resources)
expect("both flags: only the resource check" 0 "${loaded}" "" ARGS --check-app-startup --check-ui-resources)
expect("start-up check" 0 "${verified}" "" PLATFORM offscreen ARGS --check-app-startup)
# A flag with a value is not the flag: the application runs and the start-up check answers.
expect("flag with a value is ignored" 0 "${verified}" "" PLATFORM offscreen ARGS --check-ui-resources=1 --check-app-startup)

# Without a display or a platform to draw on the window never comes up: exit 1, nothing printed.
expect("start-up check without a display" 1 "" "" PLATFORM xcb ARGS --check-app-startup)

# Started through a link and a relative path from another folder, the bundle is still found
# beside the real executable.
get_filename_component(name ${FERROWIND} NAME)
file(MAKE_DIRECTORY ${WORK}/linked)
file(CREATE_LINK ${FERROWIND} ${WORK}/linked/${name} SYMBOLIC)
expect("started through a link" 0 "${loaded}" "" BINARY linked/${name} DIRECTORY ${WORK} ARGS --check-ui-resources)

# A copy of the binary beside a broken bundle: the lookup follows the executable's real folder.
foreach(fault missing corrupt)
  set(copy ${WORK}/${fault})
  file(MAKE_DIRECTORY ${copy})
  file(COPY ${FERROWIND} DESTINATION ${copy})
  file(COPY ${binary_dir}/QuillonUI_QuillonUI.bundle DESTINATION ${copy})
  set(geist ${copy}/QuillonUI_QuillonUI.bundle/Fonts/GeistMono.ttf)
  if(fault STREQUAL "missing")
    file(REMOVE ${geist})
  else()
    file(WRITE ${geist} "this is not a font file")
  endif()
  expect("GeistMono.ttf ${fault}" 1 "" "${missing}" BINARY ${copy}/${name} ARGS --check-ui-resources)
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} self-check case(s) failed")
endif()
