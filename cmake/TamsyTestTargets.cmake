# Aggregate targets that build only what one kind of test needs, so that a
# second build (the sanitizer run of scripts/test) can skip the rest:
# tamsy_unit_tests and tamsy_conformance_tests. Included after every
# directory, once all tests are declared. A test registered without
# tamsy_add_test names what it runs in TAMSY_TEST_DEPENDS_<label>.
foreach(label unit conformance)
  get_property(targets GLOBAL PROPERTY TAMSY_TEST_TARGETS_${label})
  get_property(depends GLOBAL PROPERTY TAMSY_TEST_DEPENDS_${label})
  add_custom_target(tamsy_${label}_tests)
  if(targets OR depends)
    add_dependencies(tamsy_${label}_tests ${targets} ${depends})
  endif()
endforeach()
