# Precompiled headers: the standard, Qt and JSON headers that most sources of a module include, parsed
# once per module instead of once per file (parsing them is most of a test file's compile time).
option(FERROWIND_PRECOMPILED_HEADERS "Precompile the common headers of each module and its tests" ON)

set(FERROWIND_PCH_STD
  <algorithm> <array> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory> <optional> <set>
  <string> <string_view> <unordered_map> <utility> <vector>)
set(FERROWIND_PCH_CORE ${FERROWIND_PCH_STD} <nlohmann/json.hpp> <fmt/format.h> <date/date.h>)
set(FERROWIND_PCH_QT
  <QAbstractButton> <QApplication> <QColor> <QDir> <QFile> <QHBoxLayout> <QLabel> <QLineEdit> <QList> <QLocale>
  <QMenu> <QObject> <QPainter> <QPainterPath> <QPointer> <QScrollArea> <QScrollBar> <QSettings> <QString>
  <QStringList> <QTimer> <QVBoxLayout> <QWidget>)
set(FERROWIND_PCH_core ${FERROWIND_PCH_CORE})
set(FERROWIND_PCH_kit ${FERROWIND_PCH_STD} ${FERROWIND_PCH_QT})
set(FERROWIND_PCH_app ${FERROWIND_PCH_CORE} ${FERROWIND_PCH_QT})
set(FERROWIND_PCH_coretests ${FERROWIND_PCH_CORE} <gtest/gtest.h> <gmock/gmock.h>)
set(FERROWIND_PCH_kittests ${FERROWIND_PCH_kit} <QTest> <QSignalSpy>)
set(FERROWIND_PCH_apptests ${FERROWIND_PCH_app} <QTest> <QSignalSpy>)

# A library's own header set.
function(ferrowind_precompile target group)
  if(FERROWIND_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${FERROWIND_PCH_${group}})
  endif()
endfunction()

# Test programs of one group share one header set, built once by a small program of their own that
# links what they link, so every test compiles with the same flags as the set was built with.
function(ferrowind_precompile_tests target group)
  if(NOT FERROWIND_PRECOMPILED_HEADERS)
    return()
  endif()
  set(_provider FerrowindPch_${group})
  if(NOT TARGET ${_provider})
    add_executable(${_provider} ${FERROWIND_ROOT}/cmake/PrecompiledMain.cpp)
    ferrowind_test_code(${_provider})
    get_target_property(_libraries ${target} LINK_LIBRARIES)
    target_link_libraries(${_provider} PRIVATE ${_libraries})
    target_precompile_headers(${_provider} PRIVATE ${FERROWIND_PCH_${group}})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_provider})
endfunction()
