# Include roots per target. Every header is included by its path from the
# repository root ("host/control_host.h"), but no target sees the root
# itself: each target sees a folder of links made for it, holding its own
# source folders, and what it links adds the roots of its dependencies.
# A layer that includes a header of a target it does not link gets "no
# such file" (tests/layers checks that it does).

set(PIK_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include-roots)

# pik_expose(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
# Folders are paths from the repository root: runtime, platform/sqlite.
function(pik_expose target scope)
  set(root ${PIK_INCLUDE_ROOTS}/${target})
  foreach(folder IN LISTS ARGN)
    set(link ${root}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${link})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()

# pik_expose_external(<target> <PUBLIC|PRIVATE|INTERFACE> <name> <folder path>)
# One folder from outside the tree, seen as <name>/ and nothing beside it.
function(pik_expose_external target scope name path)
  set(root ${PIK_INCLUDE_ROOTS}/${target}-${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${name})
    file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
