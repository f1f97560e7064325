# Settings shared by every target of our own code (third-party code keeps its own flags).
# PRECOMPILED: which precompiled headers the target uses (see below).
function(purrnote_target_defaults target)
  cmake_parse_arguments(arg "" "PRECOMPILED" "" ${ARGN})
  purrnote_target_flags(${target})
  purrnote_precompiled_headers(${target} ${arg_PRECOMPILED})
endfunction()

function(purrnote_target_flags target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Werror>)
  target_compile_definitions(${target} PUBLIC
    UNICODE _UNICODE NOMINMAX
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  # purrnote_version.h (cmake/Version.cmake); a program of another version puts its own first.
  target_include_directories(${target} PRIVATE ${PURRNOTE_VERSION_DIR})
endfunction()

# The headers that most of our sources include (cmake/precompiled) are compiled once for the
# product's code, once for the tests' helpers (built with other flags) and once for the test
# programs (with GoogleTest), each in a target of its own that the others reuse: parsing them
# again was most of the time a test's source took. kind: product, tests or gtest; by default
# the folder decides between the first two.
function(purrnote_precompiled_headers target)
  set(kind ${ARGV1})
  if(NOT kind)
    set(kind product)
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/tests/" at)
    if(at EQUAL 0)
      set(kind tests)
    endif()
  endif()
  set(host purrnote_precompiled_${kind})
  if(NOT TARGET ${host})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${host}.cpp)
    file(WRITE ${source} "// Made by cmake/PurrnoteTarget.cmake: compiles the precompiled headers of ${kind} code.\n")
    add_library(${host} OBJECT ${source})
    purrnote_target_flags(${host})
    set(header common)
    if(kind STREQUAL "product")
      set(header windows)
    elseif(kind STREQUAL "gtest")
      target_link_libraries(${host} PRIVATE GTest::gtest)
      set(header gtest)
    endif()
    target_precompile_headers(${host} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled/${header}.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()
