# Start-up and command dispatch: the application context the manifest
# builds, the page's embedded files, the shell's builder.
list(APPEND tamsy_lib_sources
  ${CMAKE_CURRENT_LIST_DIR}/run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_hook.cpp)
list(APPEND tamsy_lib_public_libraries
  tamsy_base tamsy_webview tamsy_webview_context tamsy_manifest tamsy_manifest_tables nlohmann_json::nlohmann_json)
list(APPEND tamsy_lib_private_libraries tamsy_embedded_web_files tamsy_runtime)
