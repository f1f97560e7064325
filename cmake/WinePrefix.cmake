# Windows programs of this build run under Wine in a private prefix that belongs to this
# build folder, so they never touch a user's own prefix.
set(PURRNOTE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(PURRNOTE_LOCALES ${CMAKE_BINARY_DIR}/locales)
configure_file(${PROJECT_SOURCE_DIR}/scripts/wine-exec.sh.in ${CMAKE_BINARY_DIR}/wine-exec.sh
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-exec.sh)


# Wine offers Vulkan only with a display: a prefix with the X11 driver and a private virtual
# display (FIXTURES vulkan) for the tests that run ggml's Vulkan backend on Mesa's software
# device (lavapipe). Tests name them with PURRNOTE_WINE_PREFIX and PURRNOTE_DISPLAY_FILE.
set(PURRNOTE_X11_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix-x11)
set(PURRNOTE_DISPLAY_DIR ${CMAKE_BINARY_DIR}/display)
add_test(NAME wine_prefix_x11
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/prepare-wine-prefix.sh ${PURRNOTE_X11_WINE_PREFIX} ${PURRNOTE_LOCALES} x11)
set_tests_properties(wine_prefix_x11 PROPERTIES FIXTURES_SETUP vulkan TIMEOUT 300)
add_test(NAME virtual_display_start
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/virtual-display.sh start ${PURRNOTE_DISPLAY_DIR})
set_tests_properties(virtual_display_start PROPERTIES FIXTURES_SETUP vulkan TIMEOUT 60)
add_test(NAME virtual_display_stop
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/virtual-display.sh stop ${PURRNOTE_DISPLAY_DIR})
set_tests_properties(virtual_display_stop PROPERTIES FIXTURES_CLEANUP vulkan)
