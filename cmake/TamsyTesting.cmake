# Test helpers shared by tests/*.
find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The loopback service origin of the test build: a port chosen once, at the
# first configure, and kept in the cache.
if(NOT TAMSY_TEST_SERVICE_PORT)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -c
      "import socket; s=socket.socket(); s.bind(('127.0.0.1',0)); print(s.getsockname()[1])"
    OUTPUT_VARIABLE _port OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(TAMSY_TEST_SERVICE_PORT ${_port} CACHE STRING "Port of the loopback test service")
endif()
set(TAMSY_TEST_SERVICE_ORIGIN "https://127.0.0.1:${TAMSY_TEST_SERVICE_PORT}")

# tamsy_add_test(<name> SOURCES <src>... [LIBS <lib>...] [LABELS <label>...]
#                [PROPERTIES <prop> <value>...])
# A GoogleTest executable whose cases ctest discovers one by one.
function(tamsy_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  tamsy_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if("conformance" IN_LIST T_LABELS)
    # Thousands of data-driven cases: one process for the whole file instead
    # of one per case keeps the suite fast; gtest still names every failure.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES})
  endif()
  # Recorded per label so that one kind can be built alone (TamsyTestTargets.cmake).
  foreach(label ${T_LABELS})
    set_property(GLOBAL APPEND PROPERTY TAMSY_TEST_TARGETS_${label} ${name})
  endforeach()
endfunction()
