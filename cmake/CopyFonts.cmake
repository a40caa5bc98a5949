# Fills QuillonUI_QuillonUI.bundle/Fonts from the pinned font packages: the ten named files
# (each family's regular or italic face) and, beside them, every static weight of those families,
# because Qt draws no weights from a variable font.
# Inputs: FONT_PACKAGES (the @expo-google-fonts folder), DEST (the Fonts folder).
if(NOT IS_DIRECTORY "${FONT_PACKAGES}")
  message(FATAL_ERROR "Font packages not found at ${FONT_PACKAGES}; run scripts/setup first.")
endif()
file(MAKE_DIRECTORY "${DEST}")
set(_named
  "Figtree|figtree/400Regular/Figtree_400Regular.ttf"
  "Figtree-Italic|figtree/400Regular_Italic/Figtree_400Regular_Italic.ttf"
  "Newsreader|newsreader/400Regular/Newsreader_400Regular.ttf"
  "Newsreader-Italic|newsreader/400Regular_Italic/Newsreader_400Regular_Italic.ttf"
  "Geist|geist/400Regular/Geist_400Regular.ttf"
  "GeistMono|geist-mono/400Regular/GeistMono_400Regular.ttf"
  "InstrumentSerif-Regular|instrument-serif/400Regular/InstrumentSerif_400Regular.ttf"
  "InstrumentSerif-Italic|instrument-serif/400Regular_Italic/InstrumentSerif_400Regular_Italic.ttf"
  "Fraunces|fraunces/400Regular/Fraunces_400Regular.ttf"
  "Fraunces-Italic|fraunces/400Regular_Italic/Fraunces_400Regular_Italic.ttf")
foreach(_entry IN LISTS _named)
  string(REPLACE "|" ";" _pair "${_entry}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _src)
  file(COPY_FILE "${FONT_PACKAGES}/${_src}" "${DEST}/${_name}.ttf" ONLY_IF_DIFFERENT)
endforeach()
foreach(_family figtree newsreader geist geist-mono instrument-serif fraunces)
  file(GLOB _weights "${FONT_PACKAGES}/${_family}/*/*.ttf")
  foreach(_w IN LISTS _weights)
    get_filename_component(_base "${_w}" NAME)
    if(_base MATCHES "_400Regular(_Italic)?\\.ttf$")
      continue()
    endif()
    file(COPY_FILE "${_w}" "${DEST}/${_base}" ONLY_IF_DIFFERENT)
  endforeach()
endforeach()
