# Bridge benchmark: median round trip of plugin:app|version from page script
# over 10,000 calls, against a bare WebKit script message handler with reply.
# Run: cmake --build <dir> --target bench-bridge
# It runs the loopback build of the program, which comes with the tests.
if(NOT TAMSY_BUILD_TESTS)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_custom_target(bench-bridge
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/bridge.py
    --program $<TARGET_FILE:tamsy-corvel-desktop-loopback>
    --baseline $<TARGET_FILE:tamsy_bench_baseline_webview>
    --timing ${CMAKE_CURRENT_SOURCE_DIR}/bridge_timing.js
  DEPENDS tamsy-corvel-desktop-loopback tamsy_bench_baseline_webview
  USES_TERMINAL VERBATIM)
