# cpack -G DEB: the install above as a Debian package whose dependencies are
# the packages of the libraries the programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME veltpat)
set(CPACK_PACKAGE_VENDOR KestroWorks)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Automatische Aktualisierung der KestroWorks-Produkte")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KestroWorks <support@kestroworks.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SQLite, libsodium and libjpeg are loaded on their first call, not linked,
# so dpkg-shlibdeps cannot see them: their packages are named here, at the
# versions their symbol files give for the functions the programs call.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0 (>= 3.20.0), libsodium23 (>= 1.0.12), libjpeg62-turbo (>= 1.3.1)")
set(CPACK_STRIP_FILES ON)
# libwininet.so is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
include(CPack)
