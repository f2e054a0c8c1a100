# The Debian package of the pik command, by CPack: pik_<version>_<arch>.deb
# with what `cmake --install` puts under /usr. `cpack -G DEB` in the build
# folder makes it; the libraries it needs are found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "PIK Developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pick one row of a query's result in the terminal")
set(CPACK_PACKAGE_DESCRIPTION
  "pik runs a query on a SQLite database, or on tab- or comma-separated rows,\nshows the rows in a pick dialog on the terminal and prints the chosen row.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PIK Developers <pik@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_CONTACT "PIK Developers")
include(CPack)
