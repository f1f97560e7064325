# Windows programs of this build run under Wine in a private prefix that belongs to this
# build folder, so they never touch a user's own prefix.
set(PURRNOTE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(PURRNOTE_LOCALES ${CMAKE_BINARY_DIR}/locales)
configure_file(${PROJECT_SOURCE_DIR}/scripts/wine-exec.sh.in ${CMAKE_BINARY_DIR}/wine-exec.sh
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-exec.sh)

