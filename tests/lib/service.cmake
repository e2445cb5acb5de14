# Service client: records, account commands and the probe against the fake
# HTTPS service, and the connectivity monitor's loop.
tamsy_add_test(service_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_records_test.cpp
  LIBS tamsy_lib tamsy_service_origin_loopback)

tamsy_add_test(service_monitor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_monitor_test.cpp
  LIBS tamsy_lib tamsy_service_origin_loopback)

# The monitor's real pause while no thread can be created: the test program
# takes the place of pthread_create, so it runs alone in its process.
tamsy_add_test(service_monitor_thread_failure_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_monitor_thread_failure_test.cpp
  LIBS tamsy_lib tamsy_runtime tamsy_service_origin_loopback tamsy_thread_creation_failure
  ONE_PROCESS)

# One fake service, on a free port, for the whole process.
tamsy_add_test(service_account_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_account_test.cpp
  LIBS tamsy_lib tamsy_http tamsy_service_origin_loopback tamsy_test_support
  ONE_PROCESS)

# Against the compiled-in loopback origin: the fake service takes the port
# fixed at configure time, which other test suites share.
tamsy_add_test(service_fixed_port_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_fixed_port_test.cpp
  LIBS tamsy_lib tamsy_http tamsy_service_origin_loopback tamsy_test_support
  ONE_PROCESS
  PROPERTIES RESOURCE_LOCK tamsy_test_service_port)
target_compile_definitions(service_fixed_port_test PRIVATE
  TAMSY_TEST_SERVICE_PORT=${TAMSY_TEST_SERVICE_PORT}
  "TAMSY_TEST_SERVICE_ORIGIN=\"${TAMSY_TEST_SERVICE_ORIGIN}\"")
