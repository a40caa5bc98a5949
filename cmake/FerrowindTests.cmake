# One test executable per test source file, each registered with ctest under its file name.
find_package(GTest REQUIRED)

# Test code compiles without optimisation: it is built far more often than it runs long. The code
# under test keeps the build type's optimisation in its own libraries.
function(ferrowind_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

function(ferrowind_core_tests dir)
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${dir}/*Tests.cpp)
  foreach(_src IN LISTS _tests)
    get_filename_component(_name ${_src} NAME_WE)
    add_executable(${_name} ${_src})
    ferrowind_test_code(${_name})
    target_link_libraries(${_name} PRIVATE ContextCoreTestSupport GTest::gtest GTest::gtest_main GTest::gmock)
    ferrowind_precompile_tests(${_name} coretests)
    add_test(NAME ${_name} COMMAND ${_name})
    set_tests_properties(${_name} PROPERTIES LABELS core TIMEOUT 600
      ENVIRONMENT "FERROWIND_TOOLS_DIR=${FERROWIND_TOOLS_DIR};TZ=UTC;LC_ALL=C.UTF-8")
  endforeach()
endfunction()

function(ferrowind_qt_tests dir)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${dir}/*Tests.cpp)
  foreach(_src IN LISTS _tests)
    get_filename_component(_name ${_src} NAME_WE)
    add_executable(${_name} ${_src})
    ferrowind_test_code(${_name})
    target_link_libraries(${_name} PRIVATE ${ARG_LIBS} Qt6::Test)
    set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    ferrowind_precompile_tests(${_name} ${ARG_LABEL}tests)
    add_test(NAME ${_name} COMMAND ${_name})
    set_tests_properties(${_name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FERROWIND_TOOLS_DIR=${FERROWIND_TOOLS_DIR};FERROWIND_SNAPSHOT_DIR=${CMAKE_BINARY_DIR}/snapshots;TZ=UTC;LC_ALL=C.UTF-8")
  endforeach()
endfunction()
