# 256 concurrent POST calls through tamsy_http against the loopback fake
# service, side by side with the same calls made by the curl CLI. Not a test.
# The fixture target is defined later (tests/ come after bench/); names resolve at generation.
if(TAMSY_BUILD_TESTS)
  add_executable(http_bench ${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp)
  tamsy_target_defaults(http_bench)
  target_link_libraries(http_bench PRIVATE tamsy_http tamsy_test_support)
endif()
