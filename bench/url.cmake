# Parses every URL of the conformance URL data set, several rounds. Not a test.
if(TARGET tamsy_url)
  add_executable(url_bench ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp)
  tamsy_target_defaults(url_bench)
  target_link_libraries(url_bench PRIVATE tamsy_url)
  target_compile_definitions(url_bench PRIVATE "TAMSY_CONFORMANCE_DIR=\"${TAMSY_CONFORMANCE_DIR}\"")
endif()
