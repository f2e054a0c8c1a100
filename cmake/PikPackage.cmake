# What `cmake --install` puts under the prefix, besides the pik command
# (apps/pik): the library's headers under include/pik/ in their folders, its
# static libraries, a CMake package (find_package(PIK COMPONENTS ...), one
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
#   HEADERS <folder>...          source folders whose headers it ships
#   NEEDS <part>...              parts it builds on, loaded first
#   FIND <package>...            find_dependency() calls, one argument list
#                                each (";" inside as "|": "ICU|COMPONENTS|uc")
#   PC_REQUIRES <module>...      pkg-config modules it needs
#   PC_LIBS <lib>...             its libraries in link order, without -l
#   SUMMARY <text>)
function(pik_package_part part)
  cmake_parse_arguments(P "" "SUMMARY" "TARGETS;HEADERS;NEEDS;FIND;PC_REQUIRES;PC_LIBS" ${ARGN})
  foreach(t IN LISTS P_TARGETS)
    string(REGEX REPLACE "^pik_" "" name ${t})
    set_target_properties(${t} PROPERTIES EXPORT_NAME ${name})
  endforeach()
  install(TARGETS ${P_TARGETS} EXPORT PIK-${part}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pik)
  install(EXPORT PIK-${part} NAMESPACE PIK:: FILE PIK-${part}-targets.cmake
    DESTINATION ${PIK_CMAKE_DIR} COMPONENT dev)
  foreach(folder IN LISTS P_HEADERS)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pik/${folder}
      COMPONENT dev FILES_MATCHING PATTERN "*.h")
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
  string(JOIN " " PIK_PC_LIBS ${libs})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/pik.pc.in ${PIK_PART_DIR}/pik-${part}.pc @ONLY)
  install(FILES ${PIK_PART_DIR}/pik-${part}.pc DESTINATION ${PIK_PC_DIR} COMPONENT dev)
endfunction()

pik_package_part(core
  SUMMARY "the picker control, its dialog and property page, the host contracts and the runtime"
  TARGETS pik_runtime pik_host pik_core pik_listcommon
  HEADERS runtime host control dialog proppage platform/common
  FIND "ICU|COMPONENTS|uc"
  PC_REQUIRES icu-uc
  PC_LIBS pik_core pik_listcommon pik_runtime)
pik_package_part(headless
  SUMMARY "a control host without a screen, with a scripted user"
  TARGETS pik_headless HEADERS platform/headless NEEDS core
  PC_LIBS pik_headless)
pik_package_part(sqlite
  SUMMARY "data access over SQLite"
  TARGETS pik_sqlite HEADERS platform/sqlite NEEDS core
  FIND SQLite3 PC_REQUIRES sqlite3
  PC_LIBS pik_sqlite)
pik_package_part(odbc
  SUMMARY "data access over ODBC, for any driver"
  TARGETS pik_odbc HEADERS platform/odbc NEEDS sqlite
  FIND ODBC PC_REQUIRES odbc
  PC_LIBS pik_odbc)
pik_package_part(terminal
  SUMMARY "the terminal host: dialogs, lists and message boxes with ncurses"
  TARGETS pik_terminal HEADERS platform/terminal NEEDS core
  FIND Threads
  PC_REQUIRES ncursesw
  PC_LIBS pik_terminal)
pik_package_part(postgres
  SUMMARY "data access over libpq, PostgreSQL's own client library"
  TARGETS pik_postgres HEADERS platform/postgres NEEDS core
  FIND PostgreSQL PC_REQUIRES libpq
  PC_LIBS pik_postgres)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/PIKConfig.cmake.in
  ${PIK_PART_DIR}/PIKConfig.cmake INSTALL_DESTINATION ${PIK_CMAKE_DIR})
write_basic_package_version_file(${PIK_PART_DIR}/PIKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PIK_PART_DIR}/PIKConfig.cmake ${PIK_PART_DIR}/PIKConfigVersion.cmake
  DESTINATION ${PIK_CMAKE_DIR} COMPONENT dev)
