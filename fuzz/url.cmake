# The URL parser and form pairs.
tamsy_add_fuzzer(url_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_fuzzer.cpp
  LIBS tamsy_url)

# Our URL parser against ada's, when the build is given ada's directory.
if(TAMSY_ADA_DIR)
  if(NOT EXISTS ${TAMSY_ADA_DIR}/ada.cpp OR NOT EXISTS ${TAMSY_ADA_DIR}/ada.h)
    message(FATAL_ERROR "TAMSY_ADA_DIR=${TAMSY_ADA_DIR} has no ada.cpp and ada.h")
  endif()
  tamsy_add_fuzzer(url_differential_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_differential_fuzzer.cpp ${TAMSY_ADA_DIR}/ada.cpp
    LIBS tamsy_url)
  target_include_directories(url_differential_fuzzer SYSTEM PRIVATE ${TAMSY_ADA_DIR})
endif()
