# The navigation policy and the window commands: the decisions over the URL
# model, and their wiring to the webview shell.
list(APPEND tamsy_lib_sources
  ${CMAKE_CURRENT_LIST_DIR}/navigation_decisions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projection_window.cpp)
list(APPEND tamsy_lib_libraries tamsy_url tamsy_webview)
