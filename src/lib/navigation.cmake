# The navigation policy and the window commands: the decisions over the URL
# model, and their wiring to the webview shell.
list(APPEND tamsy_lib_sources
  ${CMAKE_CURRENT_LIST_DIR}/navigation_decisions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projection_window.cpp)
# The window labels come from the manifest's configuration.
list(APPEND tamsy_lib_public_libraries
  tamsy_base tamsy_url tamsy_webview tamsy_webview_context tamsy_manifest_tables)
