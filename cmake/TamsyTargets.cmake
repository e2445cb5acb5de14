# Common settings for the project's own targets.

# tamsy_target_defaults(<target>): warnings, -Werror when asked, sanitizers.
function(tamsy_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TAMSY_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TAMSY_SANITIZE)
  add_compile_options(-fsanitize=${TAMSY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAMSY_SANITIZE})
endif()
