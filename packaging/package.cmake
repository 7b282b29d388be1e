# cpack -G DEB: the install above as a Debian package whose dependencies are
# the packages of the libraries the programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME veltpat)
set(CPACK_PACKAGE_VENDOR KestroWorks)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Automatische Aktualisierung der KestroWorks-Produkte")
# The long description: CPack puts the summary above it, indents each line
# and writes an empty line as the paragraph mark " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VELTPat (AutoAktualisierung) finds the installed KestroWorks products,
logs into the publisher's update server over FTP, downloads the updates of
their patch levels, checks their signatures, applies them and updates
itself. It shows an advertising banner of the publisher over its wizard.

It is a Windows program by design and runs on a small Windows personality
of its own (drives, registry, profile files), or in a Wine prefix.

The package also holds the tools of the personality (veltreg, veltboot)
and of the publisher (veltcheck, mkpatch, veltkey).")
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
# What the programs run: xdg-open for links, unzipsfx (unzip) and zip
# for mkpatch and the archives, ping where ICMP sockets are not allowed.
# Qt's X11 platform plugin comes with libqt6gui6 (linked), the others with
# qt6-qpa-plugins.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", xdg-utils, unzip")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, iputils-ping, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, qt6-wayland")
set(CPACK_STRIP_FILES ON)
# libwininet.so is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
include(CPack)
