# The speech engine's DLLs as resources of Purrnote.exe: each file stripped of its debug
# sections, gzip-compressed, and listed with its length and SHA-256 in a header the program is
# compiled with. Run in script mode (cmake -P) by the object library purrnote_embedded_engine()
# makes below.
#   FILES: the DLLs; OUTPUT: the folder for the copies, the resource script and the header;
#   STRIP: the cross toolchain's strip; FIRST_ID: the first resource number; TRAILER: optional
#   text appended to every file after its image, which the loader ignores: the same code as
#   another engine, yet other digests and so another engine folder.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  # name: the object library to make; TRAILER as above. A program links the library to carry
  # that engine (cmake/SpeechRuntime.cmake then leaves it without the DLLs beside it).
  function(purrnote_embedded_engine name)
    cmake_parse_arguments(arg "" "TRAILER" "" ${ARGN})
    get_property(backends GLOBAL PROPERTY PURRNOTE_SPEECH_BACKENDS)
    set(files $<TARGET_FILE:ggml-base> $<TARGET_FILE:ggml> $<TARGET_FILE:whisper> $<TARGET_FILE:parakeet>)
    foreach(backend ${backends})
      list(APPEND files $<TARGET_FILE:${backend}>)
    endforeach()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${output}/embedded_engine_table.h ${output}/embedded_engine.rc
      COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" -DOUTPUT=${output} -DSTRIP=${CMAKE_STRIP}
              -DFIRST_ID=401 "-DTRAILER=${arg_TRAILER}" -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      DEPENDS whisper parakeet ggml ggml-base ${backends} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      COMMENT "Compressing the speech engine into ${name}"
      VERBATIM)
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/transcription/embedded_engine.cpp
      ${output}/embedded_engine.rc)
    purrnote_target_defaults(${name})
    target_include_directories(${name} PRIVATE ${output})
    target_link_libraries(${name} PRIVATE purrnote_transcription purrnote_update)
    set_source_files_properties(${output}/embedded_engine.rc PROPERTIES
      OBJECT_DEPENDS ${output}/embedded_engine_table.h)
  endfunction()
  return()
endif()

cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUTPUT}/files)
file(MAKE_DIRECTORY ${OUTPUT}/files)
set(id ${FIRST_ID})
set(rc "// Made by the build from cmake/EmbeddedEngine.cmake: the speech engine's DLLs, compressed.\n")
set(entries "")
set(identity "")
foreach(file ${FILES})
  get_filename_component(name ${file} NAME)
  set(copy ${OUTPUT}/files/${name})
  file(COPY_FILE ${file} ${copy})
  execute_process(COMMAND ${STRIP} --strip-debug ${copy} COMMAND_ERROR_IS_FATAL ANY)
  if(TRAILER)
    file(APPEND ${copy} "${TRAILER}")
  endif()
  execute_process(COMMAND gzip -9 -n -c ${copy} OUTPUT_FILE ${copy}.gz COMMAND_ERROR_IS_FATAL ANY)
  file(SIZE ${copy} size)
  file(SHA256 ${copy} digest)
  string(APPEND identity "${name} ${digest}\n")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes ${digest})
  string(APPEND rc "${id} RCDATA \"${copy}.gz\"\n")
  string(APPEND entries "    {L\"${name}\", ${id}, ${size}ull, {${bytes}}},\n")
  math(EXPR id "${id} + 1")
endforeach()
string(SHA256 identity ${identity})
string(SUBSTRING ${identity} 0 16 identity)
file(WRITE ${OUTPUT}/embedded_engine.rc "${rc}")
file(WRITE ${OUTPUT}/embedded_engine_table.h
"// Made by the build from cmake/EmbeddedEngine.cmake: the engine files Purrnote.exe carries.
#pragma once

namespace purrnote {

struct EmbeddedEngineFile {
  const wchar_t* name;
  int resource;  // RCDATA
  unsigned long long size;
  unsigned char digest[32];  // SHA-256 of the unpacked file
};

inline constexpr EmbeddedEngineFile embeddedEngineFiles[] = {
${entries}};

// Names this engine among others: the start of a digest over every file's name and digest.
inline constexpr wchar_t embeddedEngineIdentity[] = L\"${identity}\";

}  // namespace purrnote
")
