# Copies one program into a folder with mode 0755, whatever mode the source has.
#   -DSOURCE=<file>  -DFOLDER=<destination folder>
file(MAKE_DIRECTORY "${FOLDER}")
file(COPY "${SOURCE}" DESTINATION "${FOLDER}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
