# The URL model: the service origin, origin comparison and the shell's addresses.
list(APPEND tamsy_lib_sources ${CMAKE_CURRENT_LIST_DIR}/url_model.cpp)
list(APPEND tamsy_lib_public_libraries tamsy_base tamsy_url)
# The local origin.
list(APPEND tamsy_lib_private_libraries tamsy_webview_context)
