# Settings shared by every target of our own code (third-party code keeps its own flags).
function(purrnote_target_defaults target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Werror>)
  target_compile_definitions(${target} PUBLIC
    UNICODE _UNICODE NOMINMAX
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
