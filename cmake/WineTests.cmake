# Test executables are Windows programs: ctest runs them under Wine (see WinePrefix.cmake).
add_test(NAME wine_prefix
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/prepare-wine-prefix.sh ${PURRNOTE_WINE_PREFIX} ${PURRNOTE_LOCALES} null)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

# purrnote_add_test(name SOURCES ... [LIBRARIES ...] [LOCKS ...] [FIXTURES ...] [TIMEOUT s])
# One ctest entry per executable: every Wine start costs a second or two, so the
# GoogleTest cases of one executable run in one process.
function(purrnote_add_test name)
  cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBRARIES;LOCKS;FIXTURES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  purrnote_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED "wine;${arg_FIXTURES}" TIMEOUT ${arg_TIMEOUT}
    ENVIRONMENT "PURRNOTE_TEST_BINARIES=${CMAKE_BINARY_DIR}")
  if(arg_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${arg_LOCKS}")
  endif()
endfunction()
