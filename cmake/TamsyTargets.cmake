# Common settings for the project's own targets.

# tamsy_target_defaults(<target>): warnings, -Werror when asked, sanitizers.
function(tamsy_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TAMSY_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tamsy_layer_folder(<target> <folder>)
# What a target may include of the project: its own folder, named as in the
# source tree (#include "platform/url/url.h"), and, through what it links,
# the folders of the layers below it; nothing else. The project root is no
# include directory: each folder is reached through a directory of the build
# tree, layers/<folder_name>, that holds a link to that folder alone, so the
# compiler refuses an include of a folder the target does not link (a layer
# including one above it, a test including support it does not link). A
# library passes its folder on to what links it; an executable keeps it.
function(tamsy_layer_folder target folder)
  set(source ${PROJECT_SOURCE_DIR}/${folder})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "tamsy_layer_folder(${target} ${folder}): ${source} is no directory")
  endif()
  string(REPLACE "/" "_" name ${folder})
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  set(link ${root}/${folder})
  set(current "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
  endif()
  if(NOT current STREQUAL source)
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${link})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

if(TAMSY_SANITIZE)
  add_compile_options(-fsanitize=${TAMSY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAMSY_SANITIZE})
endif()
