# The service records' readers and writers. The reader sources are compiled
# into the fuzzer itself so that they carry its coverage instrumentation; it
# sees their folder as tamsy_lib does.
find_package(nlohmann_json 3 REQUIRED)
tamsy_add_fuzzer(records_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_fuzzer.cpp ${PROJECT_SOURCE_DIR}/src/lib/payload_reader.cpp
    ${PROJECT_SOURCE_DIR}/src/lib/answer_reader.cpp ${PROJECT_SOURCE_DIR}/src/lib/record_writers.cpp
    ${PROJECT_SOURCE_DIR}/src/lib/desktop_api_error.cpp
  LIBS tamsy_base tamsy_url nlohmann_json::nlohmann_json)
tamsy_layer_folder(records_fuzzer src/lib)
