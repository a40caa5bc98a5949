# Installs the built application into a scratch prefix and runs its two self-check modes from there,
# through the link in PREFIX/bin, with a temporary home folder.
#   cmake -DBUILD=<build folder> -DPREFIX=<scratch prefix> -P InstallCheck.cmake

if(NOT BUILD OR NOT PREFIX)
  message(FATAL_ERROR "BUILD and PREFIX are required")
endif()
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
endif()

set(failures "")
foreach(file
    bin/ferrowind
    lib/ferrowind/ferrowind
    lib/ferrowind/Helpers/ccusage
    lib/ferrowind/Info.json
    lib/ferrowind/QuillonUI_QuillonUI.bundle/Fonts/GeistMono.ttf
    share/applications/ferrowind.desktop
    share/icons/hicolor/scalable/apps/ferrowind.svg
    share/icons/hicolor/256x256/apps/ferrowind.png)
  if(NOT EXISTS ${PREFIX}/${file})
    string(APPEND failures "\n  missing: ${file}")
  endif()
endforeach()
if(NOT IS_SYMLINK ${PREFIX}/bin/ferrowind)
  string(APPEND failures "\n  bin/ferrowind is not a link to the installed program")
endif()
file(READ ${PREFIX}/share/applications/ferrowind.desktop desktop)
if(NOT desktop MATCHES "\nExec=${PREFIX}/bin/ferrowind\n" OR NOT desktop MATCHES "\nIcon=ferrowind\n")
  string(APPEND failures "\n  the desktop entry does not start the installed program with its icon:\n${desktop}")
endif()
file(READ ${PREFIX}/share/icons/hicolor/256x256/apps/ferrowind.png signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  string(APPEND failures "\n  ferrowind.png is not a PNG image")
endif()
file(READ ${PREFIX}/share/icons/hicolor/scalable/apps/ferrowind.svg svg)
if(NOT svg MATCHES "viewBox=\"512 512 256 256\"")
  string(APPEND failures "\n  ferrowind.svg is not the skills cell of the page art")
endif()

# The installed program runs without the build folder: its libraries and resources come from the
# prefix alone.
file(MAKE_DIRECTORY ${PREFIX}/home ${PREFIX}/runtime)
function(expect name expected platform)
  set(env HOME=${PREFIX}/home XDG_CONFIG_HOME=${PREFIX}/home/.config XDG_DATA_HOME=${PREFIX}/home/.local/share
          XDG_RUNTIME_DIR=${PREFIX}/runtime PATH=/usr/bin:/bin LANG=C.UTF-8)
  if(platform)
    list(APPEND env QT_QPA_PLATFORM=${platform})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            --unset=LD_LIBRARY_PATH ${env} ${PREFIX}/bin/ferrowind ${ARGN}
    WORKING_DIRECTORY ${PREFIX}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
    set(failures "${failures}\n  ${name}: exit ${rc}, stdout [${out}], stderr [${err}]" PARENT_SCOPE)
  else()
    message(STATUS "ok: ${name}")
  endif()
endfunction()
expect("resources" "Ferrowind UI resources loaded\n" "" --check-ui-resources)
expect("start-up" "Ferrowind app startup verified\n" offscreen --check-app-startup)

# The installed libraries are the prefix's own, never the build folder's.
execute_process(COMMAND ldd ${PREFIX}/lib/ferrowind/ferrowind OUTPUT_VARIABLE libraries)
string(REGEX MATCHALL "lib(ContextCore|QuillonUI|FerrowindApp)\\.so => [^ ]+" own "${libraries}")
foreach(line IN LISTS own)
  if(NOT line MATCHES "=> ${PREFIX}/lib/ferrowind/lib")
    string(APPEND failures "\n  the installed program loads a library from outside the prefix: ${line}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "install check failed:${failures}")
endif()
file(REMOVE_RECURSE ${PREFIX})
