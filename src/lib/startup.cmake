# Start-up and command dispatch.
list(APPEND tamsy_lib_sources
  ${CMAKE_CURRENT_LIST_DIR}/run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_hook.cpp)
list(APPEND tamsy_lib_libraries tamsy_webview tamsy_runtime)
