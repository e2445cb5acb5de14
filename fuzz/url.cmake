# The URL parser and form pairs.
tamsy_add_fuzzer(url_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_fuzzer.cpp
  LIBS tamsy_url)
