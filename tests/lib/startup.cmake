# Start-up: the context the program builds. The test program defines the
# compiled-in service origin itself.
tamsy_add_test(run_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_context_test.cpp
  LIBS tamsy_lib tamsy_manifest)
