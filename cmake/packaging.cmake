# Packages from cpack, run in a build directory:
# - cpack -G DEB in the preset release: qlmtovel_VERSION_ARCH.deb for Debian and its kin, its
#   dependencies taken from the binary by dpkg-shlibdeps.
# - cpack -G TGZ in the presets static and arm64: qlmtovel-VERSION-linux-CPU-static.tar.gz, a
#   binary linked statically, for any Linux distribution, with the manual page and the docs.
set(QLM_MAINTAINER "qlmtovel maintainers <maintainers@qlmtovel.example>"
    CACHE STRING "The maintainer named in the packages: name <address>")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "qlmtovel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QLM_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of Quillmark(tm) userbases to vELOUR! user files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "qlmtovel converts a Quillmark(tm) bulletin-board userbase (fixed records of\n"
  "1781 bytes) into a vELOUR! user file USERS.DAT (fixed records of 1000 bytes),\n"
  "one record per user, in order, after a short keyboard dialogue in a colour\n"
  "text terminal. The userbase is never changed, and whatever stops a run, the\n"
  "target holds only whole, converted records.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(QLM_STATIC)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" system)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${system}-static")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QLM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
