# Installation of the manual page and packaging with CPack.
#
#   cmake --install build --prefix /usr/local
#       bin/gradovert and share/man/man1/gradovert.1
#   (cd build && cpack -G DEB)
#       gradovert_<version>_<arch>.deb, installing under /usr
#
# Included by the top-level CMakeLists.txt after GNUInstallDirs and the
# install rule of the program.

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/man/gradovert.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME "gradovert")
set(CPACK_PACKAGE_VENDOR "GRADOVERT developers")
set(CPACK_PACKAGE_CONTACT "GRADOVERT developers <gradovert@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "interactive Fahrenheit/Celsius temperature converter (Spanish)")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
if(NOT CPACK_GENERATOR)
  if(WIN32)
    set(CPACK_GENERATOR "ZIP")
  else()
    set(CPACK_GENERATOR "DEB")
  endif()
endif()

# Debian package.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The extended description; CPack puts the summary line before it and
# indents it as deb-control(5) wants.
set(CPACK_PACKAGE_DESCRIPTION
    "gradovert converts a temperature from degrees Fahrenheit to degrees Celsius
or back, in a small menu-driven dialogue on the console. It talks Spanish in
plain ASCII, on standard input and standard output only, and also works with
answers piped in.

Every result is computed with a 64-bit working significand and rounded once
to single precision, and is written with 6 significant digits.")
if(NOT CMAKE_CROSSCOMPILING)
  # Dependencies (libc6, libstdc++6, libgcc-s1) from the binary itself, by
  # dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # dpkg-shlibdeps and dpkg --print-architecture know only the host: name
  # the dependencies and the target's Debian architecture here.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "arm64")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "i386")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "armhf")
  endif()
endif()

# Debian ships manual pages compressed: gzip them in the staging tree, after
# the install and before the package is made (CMake 3.19 and later; older
# ones package the page as it is). cmake --install leaves them as they are.
set(GRADOVERT_COMPRESS_MAN ${CMAKE_CURRENT_BINARY_DIR}/cpack_compress_man.cmake)
file(WRITE ${GRADOVERT_COMPRESS_MAN} [=[
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*.[1-9]")
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${page} failed")
    endif()
  endforeach()
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${GRADOVERT_COMPRESS_MAN})

# Keep build trees and version control out of a source package.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

include(CPack)
