# The URL model: the service origin, origin comparison and the shell's addresses.
list(APPEND tamsy_lib_sources ${CMAKE_CURRENT_LIST_DIR}/url_model.cpp)
list(APPEND tamsy_lib_libraries tamsy_url)
