# Start-up benchmark: time from exec to the page's first paint on screen and
# PSS of the process tree at idle, against a bare GTK + WebKitWebView
# program showing the same page. Run: cmake --build <dir> --target bench-startup
pkg_check_modules(BENCH_X11 REQUIRED IMPORTED_TARGET x11)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_executable(tamsy_bench_paint_probe ${CMAKE_CURRENT_SOURCE_DIR}/startup_paint_probe.cpp)
tamsy_target_defaults(tamsy_bench_paint_probe)
target_link_libraries(tamsy_bench_paint_probe PRIVATE PkgConfig::BENCH_X11)

add_custom_target(bench-startup
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/startup.py
    --program $<TARGET_FILE:tamsy-corvel-desktop>
    --baseline $<TARGET_FILE:tamsy_bench_baseline_webview>
    --probe $<TARGET_FILE:tamsy_bench_paint_probe>
  DEPENDS tamsy-corvel-desktop tamsy_bench_baseline_webview tamsy_bench_paint_probe
  USES_TERMINAL VERBATIM)
