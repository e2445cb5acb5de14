# Decisions of the navigation policy and the window commands, against the
# release service origin.
tamsy_add_test(navigation_decisions_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/navigation_decisions_test.cpp
  LIBS tamsy_lib tamsy_service_origin
  LABELS unit)
