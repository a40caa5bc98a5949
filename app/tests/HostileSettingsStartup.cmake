# Starts the real ferrowind binary, offscreen, over homes whose settings files are hostile: a FIFO
# (reading it never ends), a 2 GiB sparse file (reading it costs 2 GiB), a link to /dev/zero, and
# desktop settings that are the same. Each start must come up with the defaults, and a normal run
# must say so exactly once.
#   cmake -DFERROWIND=<binary> -P HostileSettingsStartup.cmake

if(NOT FERROWIND)
  message(FATAL_ERROR "FERROWIND is required")
endif()

string(RANDOM LENGTH 10 suffix)
set(work /dev/shm/ferrowind-hostile-settings-${suffix})
set(failures 0)
set(verified "Ferrowind app startup verified\n")
set(warning_start "Settings file ")
set(warning_end " is not a regular file of a sane size; starting with default settings.")

# A fresh home with one hostile file at `relative` (under the configuration folder).
function(prepare_home kind relative)
  file(REMOVE_RECURSE ${work})
  get_filename_component(folder ${work}/home/.config/${relative} DIRECTORY)
  file(MAKE_DIRECTORY ${folder} ${work}/runtime)
  set(target ${work}/home/.config/${relative})
  if(kind STREQUAL "fifo")
    execute_process(COMMAND mkfifo ${target} RESULT_VARIABLE rc)
  elseif(kind STREQUAL "sparse")
    execute_process(COMMAND truncate -s 2G ${target} RESULT_VARIABLE rc)
  elseif(kind STREQUAL "zero")
    file(CREATE_LINK /dev/zero ${target} RESULT rc SYMBOLIC)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not make the ${kind} file ${target}: ${rc}")
  endif()
endfunction()

# Runs the binary over the prepared home; sets rc, out and err in the caller.
macro(run_ferrowind timeout)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            HOME=${work}/home XDG_CONFIG_HOME=${work}/home/.config XDG_DATA_HOME=${work}/home/.local/share
            XDG_RUNTIME_DIR=${work}/runtime TMPDIR=${work}/runtime PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
            ${FERROWIND} ${ARGN}
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${timeout})
endmacro()

function(fail name text)
  message(SEND_ERROR "${name}: ${text}")
  math(EXPR count "${failures} + 1")
  set(failures ${count} PARENT_SCOPE)
endfunction()

# The start-up check comes up, prints its line and ends. Without the guard the FIFO cases never
# end (the generous timeout fails them) and the sparse ones abort for want of memory.
foreach(case
    "fifo;Ferrowind/Ferrowind.conf" "sparse;Ferrowind/Ferrowind.conf" "zero;Ferrowind/Ferrowind.conf"
    "fifo;Ferrowind.conf" "sparse;Ferrowind.conf"
    "fifo;gtk-3.0/settings.ini" "sparse;gtk-4.0/settings.ini" "fifo;kdeglobals" "sparse;kdeglobals")
  list(GET case 0 kind)
  list(GET case 1 relative)
  set(name "${kind} ${relative}")
  prepare_home(${kind} ${relative})
  string(TIMESTAMP started "%s" UTC)
  run_ferrowind(60 --check-app-startup)
  string(TIMESTAMP ended "%s" UTC)
  math(EXPR seconds "${ended} - ${started}")
  if(NOT "${rc}" STREQUAL "0" OR NOT "${out}" STREQUAL "${verified}")
    fail("${name}" "exit ${rc}, stdout [${out}]")
  else()
    message(STATUS "ok: ${name} started in about ${seconds} s")
  endif()
endforeach()

# A normal run names the unreadable file once and keeps running (it is stopped here after a while).
foreach(kind fifo sparse)
  prepare_home(${kind} Ferrowind/Ferrowind.conf)
  run_ferrowind(6)
  set(expected "${warning_start}${work}/home/.config/Ferrowind/Ferrowind.conf${warning_end}")
  string(FIND "${err}" "${expected}" first)
  string(FIND "${err}" "${expected}" last REVERSE)
  string(REGEX MATCHALL "default settings" mentions "${err}")
  list(LENGTH mentions count)
  if(first EQUAL -1 OR NOT first EQUAL last OR NOT count EQUAL 1)
    fail("one message, ${kind}" "stderr [${err}]")
  else()
    message(STATUS "ok: one message, ${kind}")
  endif()
endforeach()

file(REMOVE_RECURSE ${work})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} hostile settings case(s) failed")
endif()
