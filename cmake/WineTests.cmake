# Test executables are Windows programs: ctest runs them under Wine (see WinePrefix.cmake).
add_test(NAME wine_prefix
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/prepare-wine-prefix.sh ${PURRNOTE_WINE_PREFIX} ${PURRNOTE_LOCALES} null)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

# A private PulseAudio server with null devices for tests that need real sound endpoints
# (FIXTURES sound); it must run before the Wine process starts, which reads the devices once.
set(PURRNOTE_SOUND_DIR ${CMAKE_BINARY_DIR}/sound)
add_test(NAME sound_server_start
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/sound-server.sh start ${PURRNOTE_SOUND_DIR})
set_tests_properties(sound_server_start PROPERTIES FIXTURES_SETUP sound TIMEOUT 60)
add_test(NAME sound_server_stop
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/sound-server.sh stop ${PURRNOTE_SOUND_DIR})
set_tests_properties(sound_server_stop PROPERTIES FIXTURES_CLEANUP sound)

# A local HTTPS server for the model download (FIXTURES https); its test CA is trusted only
# while it runs. Tests find its folder (port, served files) in PURRNOTE_HTTPS_DIR.
set(PURRNOTE_HTTPS_DIR ${CMAKE_BINARY_DIR}/https)
add_test(NAME https_server_start
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/https-server.sh start ${PURRNOTE_HTTPS_DIR})
set_tests_properties(https_server_start PROPERTIES FIXTURES_SETUP https TIMEOUT 60)
add_test(NAME https_server_stop
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/https-server.sh stop ${PURRNOTE_HTTPS_DIR})
set_tests_properties(https_server_stop PROPERTIES FIXTURES_CLEANUP https)

# purrnote_add_test(name SOURCES ... [LIBRARIES ...] [LOCKS ...] [FIXTURES ...] [TIMEOUT s])
# FIXTURES sound: the private sound server; vulkan: the X11 prefix on a virtual display.
# One ctest entry per executable: every Wine start costs a second or two, so the
# GoogleTest cases of one executable run in one process.
function(purrnote_add_test name)
  cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBRARIES;LOCKS;FIXTURES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  purrnote_target_defaults(${name} PRECOMPILED gtest)
  # Test programs carry the test deployment's update keys, never the product's.
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} purrnote_test_deployment GTest::gtest_main)
  # Full progress output: ctest shows it only for a failure, and a test that times out then names
  # the case it stopped in.
  add_test(NAME ${name} COMMAND ${name})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED "wine;${arg_FIXTURES}" TIMEOUT ${arg_TIMEOUT}
    ENVIRONMENT "PURRNOTE_TEST_BINARIES=${CMAKE_BINARY_DIR}")
  if("sound" IN_LIST arg_FIXTURES)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "PULSE_SERVER=unix:${PURRNOTE_SOUND_DIR}/pulse.sock" "XDG_RUNTIME_DIR=${PURRNOTE_SOUND_DIR}")
    # The server's devices are shared: two tests playing into its microphone at once hear each
    # other's tones.
    list(APPEND arg_LOCKS sound)
  endif()
  if("https" IN_LIST arg_FIXTURES)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "PURRNOTE_HTTPS_DIR=${PURRNOTE_HTTPS_DIR}")
  endif()
  if("vulkan" IN_LIST arg_FIXTURES)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "PURRNOTE_WINE_PREFIX=${PURRNOTE_X11_WINE_PREFIX}" "PURRNOTE_DISPLAY_FILE=${PURRNOTE_DISPLAY_DIR}/display")
  endif()
  if(arg_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${arg_LOCKS}")
  endif()
endfunction()
