# Start-up and command dispatch: the context the program builds (the test
# program defines the compiled-in service origin itself), the dispatcher's
# table and argument taking.
tamsy_add_test(run_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_context_test.cpp
  LIBS tamsy_lib tamsy_url tamsy_dev_server_url tamsy_embedded_web_files)

tamsy_add_test(command_dispatch_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_dispatch_test.cpp
  LIBS tamsy_lib tamsy_manifest_tables tamsy_service_origin_loopback)
