# What `cmake --install` puts under the prefix, besides the pik command
# (apps/pik): the library's public headers under include/pik/ in their
# folders (the list below, and nothing else: no test helpers, no internals
# that no public header includes, none that brings a system header), its
# libraries (static, or shared with BUILD_SHARED_LIBS), a CMake package (find_package(PIK COMPONENTS ...), one
# imported target PIK::<part> per part) and one pkg-config file per part.
# All of it is the "dev" install component, the libpik-dev package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PIK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/PIK)
set(PIK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(PIK_PART_DIR ${PROJECT_BINARY_DIR}/package)
# From the pkg-config folder back to the prefix, so that the files can move
# with the prefix.
file(RELATIVE_PATH PIK_PC_TO_PREFIX /${PIK_PC_DIR} /)
string(REGEX REPLACE "/$" "" PIK_PC_TO_PREFIX "${PIK_PC_TO_PREFIX}")

# pik_package_part(<part>
#   TARGETS <target>...          static libraries or header-only targets
#   HEADERS <file>...            the headers it ships, as the source tree
#                                names them; what a consumer includes and
#                                what those include (tests/package checks
#                                that each compiles alone, strictly)
#   NEEDS <part>...              parts it builds on, loaded first
#   FIND <package>...            find_dependency() calls, one argument list
#                                each (";" inside as "|": "ICU|COMPONENTS|uc")
#   PC_REQUIRES <module>...      pkg-config modules its headers need
#   PC_PRIVATE <lib>...          libraries only its code uses, linked by
#                                name: a module of theirs in Requires (or
#                                in Requires.private, whose Cflags pkgconf
#                                gives as well) would hand the consumer
#                                their compile flags too
#   PC_LIBS <lib>...             its libraries in link order, without -l
#   SUMMARY <text>)
function(pik_package_part part)
  cmake_parse_arguments(P "" "SUMMARY" "TARGETS;HEADERS;NEEDS;FIND;PC_REQUIRES;PC_PRIVATE;PC_LIBS" ${ARGN})
  foreach(t IN LISTS P_TARGETS)
    string(REGEX REPLACE "^pik_" "" name ${t})
    set_target_properties(${t} PROPERTIES EXPORT_NAME ${name})
  endforeach()
  install(TARGETS ${P_TARGETS} EXPORT PIK-${part}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pik)
  install(EXPORT PIK-${part} NAMESPACE PIK:: FILE PIK-${part}-targets.cmake
    DESTINATION ${PIK_CMAKE_DIR} COMPONENT dev)
  foreach(header IN LISTS P_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pik/${folder}
      COMPONENT dev)
  endforeach()

  # Imported targets belong to the directory that found them: a part is
  # loaded again in another directory, once in each.
  set(text "# PIK's part \"${part}\": ${P_SUMMARY}\nif(TARGET PIK::${part})\n  return()\nendif()\n")
  foreach(need IN LISTS P_NEEDS)
    string(APPEND text "include(\${CMAKE_CURRENT_LIST_DIR}/PIK-${need}.cmake)\n")
  endforeach()
  foreach(f IN LISTS P_FIND)
    string(REPLACE "|" " " f "${f}")
    string(APPEND text "find_dependency(${f})\n")
  endforeach()
  string(APPEND text "include(\${CMAKE_CURRENT_LIST_DIR}/PIK-${part}-targets.cmake)\n")
  file(WRITE ${PIK_PART_DIR}/PIK-${part}.cmake "${text}")
  install(FILES ${PIK_PART_DIR}/PIK-${part}.cmake DESTINATION ${PIK_CMAKE_DIR} COMPONENT dev)

  set(PIK_PC_NAME pik-${part})
  set(PIK_PC_SUMMARY "${P_SUMMARY}")
  list(TRANSFORM P_NEEDS PREPEND "pik-" OUTPUT_VARIABLE needs)
  string(JOIN " " PIK_PC_REQUIRES ${needs} ${P_PC_REQUIRES})
  list(TRANSFORM P_PC_LIBS PREPEND "-l" OUTPUT_VARIABLE libs)
  # A static library's own needs are the consumer's link line as well.
  list(TRANSFORM P_PC_PRIVATE PREPEND "-l" OUTPUT_VARIABLE private)
  list(APPEND libs ${private})
  string(JOIN " " PIK_PC_LIBS ${libs})
  # The standard the headers are written in goes with the core part, which
  # every other part requires, as the CMake targets carry cxx_std_20.
  set(PIK_PC_CFLAGS "")
  if(part STREQUAL "core")
    set(PIK_PC_CFLAGS " -std=c++20")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/pik.pc.in ${PIK_PART_DIR}/pik-${part}.pc @ONLY)
  install(FILES ${PIK_PART_DIR}/pik-${part}.pc DESTINATION ${PIK_PC_DIR} COMPONENT dev)
endfunction()

pik_package_part(core
  SUMMARY "the picker control, its dialog and property page, the host contracts and the runtime"
  TARGETS pik_runtime pik_host pik_core pik_listcommon
  HEADERS runtime/rt.h runtime/record_store.h
    host/control_host.h host/data_access.h host/field_records.h host/geometry.h host/list_view.h
    control/pik.h control/stored_properties.h dialog/pick_failure.h
    platform/common/server_notice.h platform/common/read_settings.h
    platform/common/geometry.h platform/common/designed_window.h platform/common/form_book.h
    platform/common/stored_list.h platform/common/list_rows.h platform/common/list_store.h platform/common/arena.h
  FIND "ICU|COMPONENTS|uc"
  PC_REQUIRES icu-uc
  PC_LIBS pik_core pik_listcommon pik_runtime)
pik_package_part(headless
  SUMMARY "a control host without a screen, with a scripted user"
  TARGETS pik_headless HEADERS platform/headless/headless.h NEEDS core
  PC_LIBS pik_headless)
pik_package_part(sqlite
  SUMMARY "data access over SQLite"
  TARGETS pik_sqlite HEADERS platform/sqlite/sqlite_data.h NEEDS core
  FIND SQLite3 PC_REQUIRES sqlite3
  PC_LIBS pik_sqlite)
pik_package_part(odbc
  SUMMARY "data access over ODBC, for any driver"
  TARGETS pik_odbc NEEDS sqlite
  HEADERS platform/odbc/odbc_data.h platform/odbc/odbc_error.h platform/odbc/any_data_access.h
  FIND ODBC PC_REQUIRES odbc
  PC_LIBS pik_odbc)
pik_package_part(terminal
  SUMMARY "the terminal host: dialogs, lists and message boxes with ncurses"
  TARGETS pik_terminal NEEDS core
  HEADERS platform/terminal/terminal_host.h platform/terminal/screen.h platform/terminal/input.h
    platform/terminal/key_decoder.h platform/terminal/region.h platform/terminal/canvas.h
    platform/terminal/list_draw.h platform/terminal/draw.h platform/terminal/cells.h
    platform/terminal/list_view.h platform/terminal/source_search.h platform/terminal/wake_pipe.h
  FIND Threads
  PC_PRIVATE ncursesw
  PC_LIBS pik_terminal)
pik_package_part(postgres
  SUMMARY "data access over libpq, PostgreSQL's own client library"
  TARGETS pik_postgres NEEDS core
  HEADERS platform/postgres/pg_data.h platform/postgres/pg_error.h platform/postgres/pg_owners.h
  FIND PostgreSQL PC_REQUIRES libpq
  PC_LIBS pik_postgres)

# The version and export headers the build made (cmake/PikLibraryTraits.cmake).
install(FILES ${PIK_GENERATED_INCLUDE}/runtime/version.h ${PIK_GENERATED_INCLUDE}/runtime/export.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pik/runtime COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/PIKConfig.cmake.in
  ${PIK_PART_DIR}/PIKConfig.cmake INSTALL_DESTINATION ${PIK_CMAKE_DIR})
write_basic_package_version_file(${PIK_PART_DIR}/PIKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PIK_PART_DIR}/PIKConfig.cmake ${PIK_PART_DIR}/PIKConfigVersion.cmake
  DESTINATION ${PIK_CMAKE_DIR} COMPONENT dev)
