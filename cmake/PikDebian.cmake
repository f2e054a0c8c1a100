# Two Debian packages by CPack, one per install component:
#   pik_<version>_<arch>.deb         the pik command, its man page, the sample database
#   libpik-dev_<version>_<arch>.deb  headers, static libraries, CMake and pkg-config files
# CPack installs what the build made and builds nothing itself
# (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY): scripts/package.sh makes a build with
# only what ships, then runs cpack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "PIK Developers")
set(CPACK_PACKAGE_CONTACT "PIK Developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pik dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PIK Developers <pik@localhost>")

set(CPACK_DEBIAN_PIK_PACKAGE_NAME pik)
set(CPACK_DEBIAN_PIK_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PIK_PACKAGE_SHLIBDEPS ON)
# Server databases are reached through ODBC drivers the user chooses.
set(CPACK_DEBIAN_PIK_PACKAGE_SUGGESTS "odbc-postgresql, libsqliteodbc")
set(CPACK_COMPONENT_PIK_DESCRIPTION
  "pick one row of a query's result in the terminal\npik runs a query on a SQLite database, a server database over ODBC, or on tab-\nor comma-separated rows, shows the rows in a pick dialog on the terminal and\nprints the chosen row.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libpik-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
# Static libraries: what they link against comes with the headers of each.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libicu-dev, libsqlite3-dev, unixodbc-dev, libpq-dev, libncurses-dev, pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "PIK value picker library: development files\nThe picker control for database front ends as C++ static libraries, with\nheaders, a CMake package (find_package(PIK)) and pkg-config files: the\ncontrol and its dialog, the headless and terminal hosts, data access over\nSQLite and ODBC.")
include(CPack)
