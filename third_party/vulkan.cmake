# Lets ggml's Vulkan backend find Debian's Vulkan headers, glslc and SPIR-V headers when
# cross-compiling for Windows, and links it against an import library of the system's Vulkan
# loader (mingw-w64 ships none). Only ggml-vulkan.dll imports vulkan-1.dll.
set(vulkan_root ${CMAKE_CURRENT_BINARY_DIR}/vulkan)
set(vulkan_include ${vulkan_root}/include)
file(MAKE_DIRECTORY ${vulkan_include})
foreach(folder vulkan vk_video spirv)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/install-dependencies.sh")
  endif()
  # Only these folders, never the whole host /usr/include, reach the cross-compiler.
  file(CREATE_LINK /usr/include/${folder} ${vulkan_include}/${folder} SYMBOLIC)
endforeach()
find_program(PURRNOTE_GLSLC glslc REQUIRED)
find_program(PURRNOTE_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
set(vulkan_import ${vulkan_root}/libvulkan-1.dll.a)
set(vulkan_def ${CMAKE_CURRENT_SOURCE_DIR}/vulkan-1.def)
if(NOT EXISTS ${vulkan_import} OR ${vulkan_def} IS_NEWER_THAN ${vulkan_import})
  execute_process(COMMAND ${PURRNOTE_DLLTOOL} -d ${vulkan_def} -l ${vulkan_import} COMMAND_ERROR_IS_FATAL ANY)
endif()
set(Vulkan_INCLUDE_DIR ${vulkan_include} CACHE PATH "" FORCE)
set(Vulkan_LIBRARY ${vulkan_import} CACHE FILEPATH "" FORCE)
set(Vulkan_GLSLC_EXECUTABLE ${PURRNOTE_GLSLC} CACHE FILEPATH "" FORCE)
set(SPIRV-Headers_DIR /usr/share/cmake/SPIRV-Headers CACHE PATH "" FORCE)
