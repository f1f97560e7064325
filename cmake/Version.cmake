# The version definition (resources/version.txt) and what is made of it: the header that the
# version resource and the program's own copies are compiled from.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/version.txt purrnote_version_lines REGEX "^(version|build) ")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/resources/version.txt)
foreach(line IN LISTS purrnote_version_lines)
  if(line MATCHES "^version ([0-9]+\\.[0-9]+\\.[0-9]+(-preview\\.[0-9]+)?)$")
    set(PURRNOTE_VERSION ${CMAKE_MATCH_1})
  elseif(line MATCHES "^build ([1-9][0-9]*)$")
    set(PURRNOTE_BUILD_NUMBER ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT PURRNOTE_VERSION OR NOT PURRNOTE_BUILD_NUMBER)
  message(FATAL_ERROR "resources/version.txt needs a line \"version X.Y.Z[-preview.N]\" and a line \"build N\"")
endif()

# The version that follows `version`: the next preview of a preview, else the next patch.
function(purrnote_next_version version out)
  if(version MATCHES "^(.*-preview\\.)([0-9]+)$")
    math(EXPR preview "${CMAKE_MATCH_2} + 1")
    set(${out} "${CMAKE_MATCH_1}${preview}" PARENT_SCOPE)
  else()
    string(REGEX MATCH "^([0-9]+\\.[0-9]+\\.)([0-9]+)$" ignored "${version}")
    math(EXPR patch "${CMAKE_MATCH_2} + 1")
    set(${out} "${CMAKE_MATCH_1}${patch}" PARENT_SCOPE)
  endif()
endfunction()

# Writes purrnote_version.h for a version and build number into `folder`. The file version's
# four numbers are the version's three and the build number, each at most 65535.
function(purrnote_version_header folder version build)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" ignored "${version}")
  foreach(number ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${build})
    if(number GREATER 65535)
      message(FATAL_ERROR "version ${version} build ${build}: a version resource holds numbers up to 65535")
    endif()
  endforeach()
  set(PURRNOTE_VERSION_TEXT "${version}")
  set(PURRNOTE_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${build}")
  set(PURRNOTE_FILE_VERSION_TEXT "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${build}")
  set(PURRNOTE_VERSION_BUILD "${build}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/purrnote_version.h.in ${folder}/purrnote_version.h @ONLY)
endfunction()

set(PURRNOTE_VERSION_DIR ${CMAKE_BINARY_DIR}/version)
purrnote_version_header(${PURRNOTE_VERSION_DIR} ${PURRNOTE_VERSION} ${PURRNOTE_BUILD_NUMBER})
