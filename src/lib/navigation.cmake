# The navigation policy and the window commands. The decisions need only the
# URL model; the wiring needs the webview shell.
list(APPEND tamsy_lib_sources ${CMAKE_CURRENT_LIST_DIR}/navigation_decisions.cpp)
list(APPEND tamsy_lib_libraries tamsy_url)
if(TARGET tamsy_webview)
  list(APPEND tamsy_lib_sources
    ${CMAKE_CURRENT_LIST_DIR}/navigation_policy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projection_window.cpp)
  list(APPEND tamsy_lib_libraries tamsy_webview)
endif()
