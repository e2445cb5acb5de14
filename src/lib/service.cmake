# Service client: records, their readers and writers, the error value,
# account commands, connectivity.
find_package(nlohmann_json 3 REQUIRED)
list(APPEND tamsy_lib_sources
  ${CMAKE_CURRENT_LIST_DIR}/payload_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/answer_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_writers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_api_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectivity.cpp)
list(APPEND tamsy_lib_public_libraries tamsy_base tamsy_http tamsy_runtime tamsy_url nlohmann_json::nlohmann_json)
