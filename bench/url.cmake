# Parses the conformance URL data set and a varied set of inputs outside the
# parser's fast path, several rounds, beside ada when its directory is given
# (TAMSY_ADA_DIR) and beside a plain copy. Not a test.
add_executable(url_bench ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/url_varied_inputs.cpp)
tamsy_target_defaults(url_bench)
tamsy_layer_folder(url_bench bench)
target_link_libraries(url_bench PRIVATE tamsy_url)
target_compile_definitions(url_bench PRIVATE "TAMSY_CONFORMANCE_DIR=\"${TAMSY_CONFORMANCE_DIR}\"")
if(TAMSY_ADA_DIR)
  if(NOT EXISTS ${TAMSY_ADA_DIR}/ada.cpp OR NOT EXISTS ${TAMSY_ADA_DIR}/ada.h)
    message(FATAL_ERROR "TAMSY_ADA_DIR=${TAMSY_ADA_DIR} has no ada.cpp and ada.h")
  endif()
  # ada's own translation unit, with the build's flags and without the
  # project's warnings: it is measured, never changed.
  add_library(tamsy_bench_ada STATIC ${TAMSY_ADA_DIR}/ada.cpp)
  target_include_directories(tamsy_bench_ada SYSTEM PUBLIC ${TAMSY_ADA_DIR})
  target_link_libraries(url_bench PRIVATE tamsy_bench_ada)
  target_compile_definitions(url_bench PRIVATE TAMSY_BENCH_ADA=1)
endif()
