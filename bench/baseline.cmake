# The baseline of the start-up and bridge benchmarks: one GTK window, one
# WebKitWebView, the same embedded page at the same local origin.
pkg_check_modules(BENCH_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 libsoup-3.0)

add_executable(tamsy_bench_baseline_webview ${CMAKE_CURRENT_SOURCE_DIR}/baseline_webview.cpp)
tamsy_target_defaults(tamsy_bench_baseline_webview)
target_link_libraries(tamsy_bench_baseline_webview PRIVATE
  tamsy_embedded_web_files tamsy_webview PkgConfig::BENCH_WEBKIT)
