# `cmake --install build --prefix P`: the application in P/lib/ferrowind, laid out as in build/bin (the
# program, its libraries, Helpers/ccusage, the kit's font bundle and Info.json), so the program finds
# its resources beside its real path; P/bin/ferrowind links to it. The desktop entry and the icon go
# where desktops look for them under P/share.
if(NOT FERROWIND_BUILD_UI)
  return()
endif()

set(FERROWIND_INSTALL_DIR lib/ferrowind)
set(_installed ferrowind)
if(FERROWIND_SHARED_LIBS)
  list(APPEND _installed ContextCore QuillonUI FerrowindApp)
endif()
set_target_properties(${_installed} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${_installed}
  RUNTIME DESTINATION ${FERROWIND_INSTALL_DIR}
  LIBRARY DESTINATION ${FERROWIND_INSTALL_DIR})
install(PROGRAMS ${FERROWIND_HELPERS_DIR}/ccusage DESTINATION ${FERROWIND_INSTALL_DIR}/Helpers)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/QuillonUI_QuillonUI.bundle DESTINATION ${FERROWIND_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/Info.json DESTINATION ${FERROWIND_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/share/icons/ferrowind.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/share/icons/ferrowind.png DESTINATION share/icons/hicolor/256x256/apps)
# The link and the desktop entry name the prefix given at install time, not the configured one.
install(CODE [[
  set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${_root}/bin" "${_root}/share/applications")
  file(REMOVE "${_root}/bin/ferrowind")
  file(CREATE_LINK ../lib/ferrowind/ferrowind "${_root}/bin/ferrowind" SYMBOLIC)
  message(STATUS "Installing: ${_root}/bin/ferrowind")
  file(WRITE "${_root}/share/applications/ferrowind.desktop" "[Desktop Entry]
Type=Application
Name=Ferrowind
Comment=One local view of the AI coding agents on this machine
Exec=${CMAKE_INSTALL_PREFIX}/bin/ferrowind
Icon=ferrowind
Terminal=false
Categories=Development;
")
  message(STATUS "Installing: ${_root}/share/applications/ferrowind.desktop")
]])
