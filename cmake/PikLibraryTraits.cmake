# What every PIK library carries to whoever links it, in the tree and
# installed: the C++ standard its headers are written in, position-
# independent code (a static archive may go into a shared object or a
# plugin), symbols hidden unless marked PIK_API (runtime/export.h), and the
# version of the shared objects. Shared or static is the builder's choice
# (BUILD_SHARED_LIBS); the Windows component library links them static.
if(BUILD_SHARED_LIBS AND CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "PIK's libraries are static on Windows: PIK.ocx exports what its .def file names")
endif()

# The two generated headers, beside runtime/ in the tree and installed with
# it: the version from project(), and whether the libraries are shared.
set(PIK_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/generated-include)
if(BUILD_SHARED_LIBS)
  set(PIK_SHARED_LIBS 1)
else()
  set(PIK_SHARED_LIBS 0)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/library/version.h.in
  ${PIK_GENERATED_INCLUDE}/runtime/version.h @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/library/export.h.in
  ${PIK_GENERATED_INCLUDE}/runtime/export.h @ONLY)

# pik_library_traits(<target>...)
function(pik_library_traits)
  foreach(t IN LISTS ARGN)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_compile_features(${t} INTERFACE cxx_std_20)
    else()
      target_compile_features(${t} PUBLIC cxx_std_20)
      set_target_properties(${t} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})
    endif()
  endforeach()
endfunction()
