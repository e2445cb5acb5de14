# The URL record, its setters and form pairs.
tamsy_add_test(url_parser_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_parser_test.cpp ${CMAKE_CURRENT_LIST_DIR}/form_urlencoded_test.cpp
  LIBS tamsy_url
  LABELS unit)

# The web-platform-tests data, one parameterised test per file.
if(TAMSY_CONFORMANCE_DIR)
  find_package(nlohmann_json 3 REQUIRED)
  # The ICU version decides which IDNA cases its Unicode data can meet.
  pkg_check_modules(TAMSY_TEST_ICU REQUIRED IMPORTED_TARGET icu-uc)
  tamsy_add_test(url_conformance_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_conformance_test.cpp
    LIBS tamsy_url nlohmann_json::nlohmann_json PkgConfig::TAMSY_TEST_ICU
    LABELS conformance)
  target_compile_definitions(url_conformance_test PRIVATE
    "TAMSY_CONFORMANCE_DIR=\"${TAMSY_CONFORMANCE_DIR}\"")
endif()

# Every line of the URL data set against ada's output for it, byte for byte.
if(TAMSY_CONFORMANCE_DIR)
  tamsy_add_test(url_dataset_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_dataset_test.cpp
    LIBS tamsy_url
    LABELS conformance)
  target_compile_definitions(url_dataset_test PRIVATE
    "TAMSY_CONFORMANCE_DIR=\"${TAMSY_CONFORMANCE_DIR}\"")
endif()
