# Start-up and command dispatch.
if(NOT TARGET tamsy_webview OR NOT TARGET tamsy_runtime)
  return()
endif()

set(_startup_sources
  ${CMAKE_CURRENT_LIST_DIR}/run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_hook.cpp)

# The commands and the policy join the dispatcher as their modules join the
# library.
set(_startup_definitions)
foreach(pair
    "window_commands.cpp=TAMSY_HAVE_WINDOW_COMMANDS"
    "projection_window.cpp=TAMSY_HAVE_PROJECTION_WINDOW"
    "account_commands.cpp=TAMSY_HAVE_ACCOUNT_COMMANDS"
    "connectivity.cpp=TAMSY_HAVE_CONNECTIVITY"
    "navigation_policy.cpp=TAMSY_HAVE_NAVIGATION_POLICY")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 _file)
  list(GET pair 1 _define)
  if("${CMAKE_CURRENT_LIST_DIR}/${_file}" IN_LIST tamsy_lib_sources)
    list(APPEND _startup_definitions ${_define}=1)
  endif()
endforeach()
set_source_files_properties(${_startup_sources} PROPERTIES COMPILE_DEFINITIONS "${_startup_definitions}")

list(APPEND tamsy_lib_sources ${_startup_sources})
list(APPEND tamsy_lib_libraries tamsy_webview tamsy_runtime)
