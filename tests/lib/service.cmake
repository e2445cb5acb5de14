# Service client: records, account commands against the fake HTTPS service,
# connectivity and its monitor.
if(TARGET tamsy_lib)
  tamsy_add_test(service_records_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_records_test.cpp
    LIBS tamsy_lib tamsy_service_origin_loopback)
endif()
