# URL patterns.
tamsy_add_test(url_pattern_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_pattern_test.cpp
  LIBS tamsy_url_pattern
  LABELS unit)

# The web-platform-tests URL pattern data, one parameterised test.
if(TAMSY_CONFORMANCE_DIR)
  find_package(nlohmann_json 3 REQUIRED)
  tamsy_add_test(url_pattern_conformance_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_pattern_conformance_test.cpp
    LIBS tamsy_url_pattern nlohmann_json::nlohmann_json
    LABELS conformance)
  target_compile_definitions(url_pattern_conformance_test PRIVATE
    "TAMSY_CONFORMANCE_DIR=\"${TAMSY_CONFORMANCE_DIR}\"")
endif()
