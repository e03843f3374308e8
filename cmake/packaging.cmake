# SPDX-License-Identifier: MIT
# Installation of the manual page and the documents, and packaging with CPack.
#
#   cmake --install build --prefix /usr/local
#       bin/gradovert, share/man/man1/gradovert.1, and the copyright and the
#       changelog (gzipped) in share/doc/gradovert/
#   (cd build && cpack -G DEB)
#       gradovert_<version>_<arch>.deb, installing under /usr
#   (cd build && cpack -G RPM)
#       gradovert-<version>-1.<arch>.rpm, the same files
#   (cd build-win && cpack -G ZIP)      on a Windows (MinGW-w64) build
#       gradovert-<version>-win64.zip: gradovert.exe, LICENSE, README.md and
#       the manual as plain text, gradovert.txt, in one folder
#
# Included by the top-level CMakeLists.txt after GNUInstallDirs and the
# install rule of the program. The version is the project's: it fills the
# manual page and the package names; debian/changelog, NEWS and the README
# name it too (.ci/lib.sh's check_versions, run by the release, checks that
# they agree).

# The manual page, with the project's version and the date of the newest
# entry of debian/changelog filled in (in Spanish: "21 de diciembre de 2026").
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog gradovert_changelog_signature
     REGEX "^ -- .*>  [A-Z][a-z][a-z], [ 0-9][0-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] " LIMIT_COUNT 1)
if(NOT gradovert_changelog_signature MATCHES
   ">  [A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog has no entry with a date")
endif()
set(gradovert_month_Jan enero)
set(gradovert_month_Feb febrero)
set(gradovert_month_Mar marzo)
set(gradovert_month_Apr abril)
set(gradovert_month_May mayo)
set(gradovert_month_Jun junio)
set(gradovert_month_Jul julio)
set(gradovert_month_Aug agosto)
set(gradovert_month_Sep septiembre)
set(gradovert_month_Oct octubre)
set(gradovert_month_Nov noviembre)
set(gradovert_month_Dec diciembre)
if(NOT DEFINED gradovert_month_${CMAKE_MATCH_2})
  message(FATAL_ERROR "debian/changelog's newest date has no month: ${gradovert_changelog_signature}")
endif()
set(GRADOVERT_RELEASE_DATE "${CMAKE_MATCH_1} de ${gradovert_month_${CMAKE_MATCH_2}} de ${CMAKE_MATCH_3}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
set(GRADOVERT_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/man/gradovert.1)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/gradovert.1.in ${GRADOVERT_MAN_PAGE} @ONLY)

if(NOT WIN32)
  install(FILES ${GRADOVERT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The copyright in Debian's machine-readable form, and the changelog
  # compressed as Debian ships it (-n: no name or time stamp, so that the
  # same changelog always gives the same bytes).
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  find_program(GRADOVERT_GZIP gzip)
  if(GRADOVERT_GZIP)
    set(changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
    add_custom_command(
      OUTPUT ${changelog}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${changelog}
      COMMAND ${GRADOVERT_GZIP} -9nf ${changelog}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
      COMMENT "Compressing the changelog"
      VERBATIM)
    add_custom_target(gradovert_changelog ALL DEPENDS ${changelog}.gz)
    install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    message(STATUS "gzip not found: the changelog is not installed")
  endif()
else()
  # Windows: everything in the one folder of the zip, the program beside its
  # licence, the README and the manual rendered as plain ASCII text (groff
  # without any overstriking or escape sequences).
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/README.md
          DESTINATION .)
  find_program(GRADOVERT_GROFF groff)
  if(GRADOVERT_GROFF)
    set(manual ${CMAKE_CURRENT_BINARY_DIR}/doc/gradovert.txt)
    set(render ${CMAKE_CURRENT_BINARY_DIR}/render_manual.cmake)
    file(WRITE ${render} [=[
execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou "${PAGE}"
                OUTPUT_FILE "${TEXT}" ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(failed OR errors)
  file(REMOVE "${TEXT}")
  message(FATAL_ERROR "groff could not render ${PAGE}: ${errors}")
endif()
]=])
    add_custom_command(
      OUTPUT ${manual}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
      COMMAND ${CMAKE_COMMAND} -DGROFF=${GRADOVERT_GROFF} -DPAGE=${GRADOVERT_MAN_PAGE}
              -DTEXT=${manual} -P ${render}
      DEPENDS ${GRADOVERT_MAN_PAGE} ${render}
      COMMENT "Rendering the manual as plain text"
      VERBATIM)
    add_custom_target(gradovert_manual ALL DEPENDS ${manual})
    install(FILES ${manual} DESTINATION .)
  else()
    message(STATUS "groff not found: the manual is left out of the zip")
  endif()
endif()

set(CPACK_PACKAGE_NAME "gradovert")
set(CPACK_PACKAGE_VENDOR "GRADOVERT developers")
set(CPACK_PACKAGE_CONTACT "GRADOVERT developers <gradovert@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "interactive Fahrenheit/Celsius temperature converter (Spanish)")
if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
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

# RPM package, gradovert-<version>-1.<arch>.rpm. rpm finds the libraries
# the program needs by itself; the target's architecture is named here when
# cross-compiling. The build host and the build time are left out, and every
# time inside is clamped to SOURCE_DATE_EPOCH when it is set, so that the
# same sources give the same package.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "MIT")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Engineering")
set(CPACK_RPM_PACKAGE_SUMMARY "Interactive Fahrenheit/Celsius temperature converter (Spanish)")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The folders of the manual belong to the system, not to this package.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(CPACK_RPM_PACKAGE_ARCHITECTURE "aarch64")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(CPACK_RPM_PACKAGE_ARCHITECTURE "i686")
  else()
    set(CPACK_RPM_PACKAGE_ARCHITECTURE "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endif()
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none")

# Debian and RPM ship manual pages compressed, and binaries without the
# compiler's .comment section (as dh_strip leaves them): both are done in the
# staging tree, after the install and its strip and before the package is made
# (CMake 3.19 and later; older ones package the files as they are).
# cmake --install leaves them as they are.
set(GRADOVERT_CPACK_STAGING ${CMAKE_CURRENT_BINARY_DIR}/cpack_staging.cmake)
file(WRITE ${GRADOVERT_CPACK_STAGING} "set(GRADOVERT_STRIP \"${CMAKE_STRIP}\")\n")
file(APPEND ${GRADOVERT_CPACK_STAGING} [=[
if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*.[1-9]")
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${page} failed")
    endif()
  endforeach()
  if(GRADOVERT_STRIP)
    file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
    foreach(program IN LISTS programs)
      execute_process(COMMAND "${GRADOVERT_STRIP}" --remove-section=.comment --remove-section=.note
                              "${program}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "strip ${program} failed")
      endif()
    endforeach()
  endif()
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${GRADOVERT_CPACK_STAGING})

# Keep build trees and version control out of a source package.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

include(CPack)
