# The baseline of the start-up and bridge benchmarks: one GTK window, one
# WebKitWebView, the same embedded page at the same local origin.

add_executable(tamsy_bench_baseline_webview ${CMAKE_CURRENT_SOURCE_DIR}/baseline_webview.cpp)
tamsy_target_defaults(tamsy_bench_baseline_webview)
target_link_libraries(tamsy_bench_baseline_webview PRIVATE
  tamsy_embedded_web_files tamsy_webview PkgConfig::GTK3 PkgConfig::WEBKITGTK)
