# Packages from cpack, run in a build directory:
# - cpack -G DEB in the preset release: qlmtovel_VERSION_ARCH.deb for Debian and its kin, its
#   dependencies taken from the binary by dpkg-shlibdeps.
# - cpack -G TGZ in the presets static and arm64: qlmtovel-VERSION-linux-CPU-static.tar.gz, a
#   binary linked statically, for any Linux distribution, with the manual page and the docs,
#   its README, LICENSE and CHANGELOG.md also at its top.
# - cpack -G ZIP in a Release build with cmake/mingw-w64.cmake: qlmtovel-VERSION-windows-x86_64.zip,
#   the static qlmtovel.exe with README.txt, LICENSE.txt and the sample.
#
# The same sources give the same package, byte for byte: every file time in it is
# SOURCE_DATE_EPOCH, by default the date of this version in CHANGELOG.md (see
# cmake/reproducible_packages.cmake.in).

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "qlmtovel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QLM_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${QLM_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of Quillmark(tm) userbases to vELOUR! user files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "qlmtovel converts a Quillmark(tm) bulletin-board userbase (fixed records of\n"
  "1781 bytes) into a vELOUR! user file USERS.DAT (fixed records of 1000 bytes),\n"
  "one record per user, in order, after a short keyboard dialogue in a colour\n"
  "text terminal. The userbase is never changed, and whatever stops a run, the\n"
  "target holds only whole, converted records.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  # cpack -G ZIP in a Release build made with cmake/mingw-w64.cmake.
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64")
elseif(QLM_STATIC)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" system)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${system}-static")
  # The install, and the README, LICENSE and CHANGELOG.md at the tarball's top (doc/CMakeLists.txt).
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                   "${PROJECT_BINARY_DIR};${PROJECT_NAME};tarball;/")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QLM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QLM_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A .deb cross-built for another processor (cmake/aarch64-linux-gnu.cmake, linked dynamically)
# is of that processor's Debian architecture. dpkg-shlibdeps reads this machine's packages, so
# its dependencies are read when it is packed, from the cross libraries, whose packages
# (libc6-arm64-cross, libc6:arm64 in their shlibs files) stand for the target's own (libc6):
# see cmake/reproducible_packages.cmake.in.
set(QLM_CROSS_ARCHITECTURE "")
if(CMAKE_CROSSCOMPILING AND NOT WIN32 AND NOT EMSCRIPTEN)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(QLM_CROSS_ARCHITECTURE arm64)
  else()
    set(QLM_CROSS_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QLM_CROSS_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(QLM_CROSS_LIBRARIES ${CMAKE_FIND_ROOT_PATH}/lib)
  find_program(QLM_DPKG_SHLIBDEPS dpkg-shlibdeps)
endif()

# The date of this version's entry in CHANGELOG.md (cmake/changelog.cmake), in seconds since 1970.
set(QLM_SOURCE_DATE_EPOCH ${QLM_RELEASE_EPOCH})
configure_file(${PROJECT_SOURCE_DIR}/cmake/reproducible_packages.cmake.in
               ${PROJECT_BINARY_DIR}/reproducible_packages.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/reproducible_packages.cmake)

include(CPack)
