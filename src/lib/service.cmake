# Service client: records and error model, account commands, connectivity.
find_package(nlohmann_json 3 REQUIRED)
list(APPEND tamsy_lib_sources
  ${CMAKE_CURRENT_LIST_DIR}/service_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectivity.cpp)
list(APPEND tamsy_lib_libraries tamsy_http tamsy_runtime tamsy_url nlohmann_json::nlohmann_json)
