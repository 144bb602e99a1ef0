# The Debian package: `cpack -G DEB` (or plain `cpack`) in the build folder builds
# talvorn-config_<version>_<arch>.deb with the same layout as `cmake --install`, below /usr.

set(CPACK_PACKAGE_NAME "talvorn-config")
set(CPACK_PACKAGE_VENDOR "TALVORN")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration utility for the TALVORN Ethernet web-server module")
set(CPACK_PACKAGE_DESCRIPTION
    "talvorn-config reads and writes the network settings of the TALVORN\n"
    "module over USB, reads and sets its clock, and builds and downloads its\n"
    "web-page image. It includes the page packer MPFS2.exe, the user guide,\n"
    "the command-line tool talvorn-cli for provisioning modules from scripts\n"
    "and a udev rule that gives the user at the seat access to the module.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(TALVORN_PACKAGE_CONTACT "talvorn-config maintainers <talvorn-config@localhost>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${TALVORN_PACKAGE_CONTACT}")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xchm | kchmviewer")
# Reapplies the udev rule to a module that is already plugged in.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Run-time libraries come from dpkg-shlibdeps where it is installed (dpkg-dev); otherwise
# the Debian 12 names of what the utility links.
find_program(TALVORN_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(TALVORN_DPKG_SHLIBDEPS)
if(TALVORN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), "
      "libhidapi-hidraw0 (>= 0.13), libudev1, libstdc++6 (>= 12), libc6")
  string(JOIN "" CPACK_DEBIAN_PACKAGE_DEPENDS ${CPACK_DEBIAN_PACKAGE_DEPENDS})
endif()

set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/cmake-build[^/]*/")

include(CPack)
