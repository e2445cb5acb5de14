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

# The conformance data (web-platform-tests files) is not part of the
# checkout: scripts/test takes it from ../shared/conformance beside the
# checkout. Without it the conformance tests are left out, and the configure
# says so; a directory that is named but missing is a mistake.
if(NOT TAMSY_CONFORMANCE_DIR)
  message(NOTICE "conformance tests left out: TAMSY_CONFORMANCE_DIR is not set "
    "(point it at the web-platform-tests data: -DTAMSY_CONFORMANCE_DIR=<path of shared/conformance>)")
elseif(NOT IS_DIRECTORY ${TAMSY_CONFORMANCE_DIR})
  message(FATAL_ERROR "TAMSY_CONFORMANCE_DIR is ${TAMSY_CONFORMANCE_DIR}, which is no directory")
endif()

# tamsy_add_test(<name> SOURCES <src>... [LIBS <lib>...] [LABELS <label>...]
#                [ONE_PROCESS] [PREFIX <prefix>] [PROPERTIES <prop> <value>...])
# A GoogleTest executable. By default ctest discovers its cases one by one,
# named <suite>.<test>/<case> with the case name that each table's name
# generator gives: gtest's printout of a parameter (raw bytes for a struct)
# stays out of the names, so that they are the same at every build and
# `ctest -R` and `--rerun-failed` find them again. PREFIX goes before each
# discovered name, for a source built into two executables.
# ONE_PROCESS, and every conformance suite, runs the whole executable as one
# ctest test named <name>: the fake-service suites share one service per
# process instead of starting one (with fresh certificates) per case, and the
# data-driven suites have thousands of cases; gtest still names every failure.
# TAMSY_TEST_PROCESS_PER_EXECUTABLE does so for every test executable, for
# builds where starting a process costs more than the case (the sanitizers').
option(TAMSY_TEST_PROCESS_PER_EXECUTABLE "Run each test executable as one ctest test" OFF)
function(tamsy_add_test name)
  cmake_parse_arguments(T "ONE_PROCESS" "PREFIX" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  tamsy_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_ONE_PROCESS OR TAMSY_TEST_PROCESS_PER_EXECUTABLE OR "conformance" IN_LIST T_LABELS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name}
      TEST_PREFIX "${T_PREFIX}"
      NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES})
  endif()
  # Recorded per label so that one kind can be built alone (tests/CMakeLists.txt).
  foreach(label ${T_LABELS})
    set_property(GLOBAL APPEND PROPERTY TAMSY_TEST_TARGETS_${label} ${name})
  endforeach()
endfunction()
