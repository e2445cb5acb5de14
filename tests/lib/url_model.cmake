# The URL model against the release service origin, https://tamsycorvel.com.
tamsy_add_test(url_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_model_test.cpp
  LIBS tamsy_lib tamsy_service_origin)
