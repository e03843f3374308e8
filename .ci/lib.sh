# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the CI scripts: what several of them share. Each function
# fails (exit 1, with the script's own name before the message) rather
# than return an error: call one whose failure is to be handled with
# lib_run (`lib_run check_deb ... || ...`).
#
#   usage_text SCRIPT           SCRIPT's usage block ("# usage:" to "# end of usage")
#   usage_exit SCRIPT           the same on standard error, then exit 2
#   lib_run FUNCTION [ARG...]   a function of this file in a bash of its own,
#                               set -e in force inside it; returns its status
#   project_version             the version in CMakeLists.txt's project()
#   check_versions SRC          CMakeLists.txt, debian/changelog, NEWS and the
#                               README name the same version
#   uninstalled_locale          a UTF-8 locale name that is not installed
#   build_gtest TOOLCHAIN DIR   GoogleTest from Debian's sources for a target
#   check_working_arithmetic COMPILER LDBL_MANT_DIG ARITHMETIC [FLAG...]
#   display_scan_skip WHERE     ctest's arguments that leave the display scan
#                               out on fewer than 4 processors, one a line
#   start_wine_prefix DIR [win64|win32]
#   end_wine_prefix DIR
#   check_man_page PAGE VERSION DATE
#   check_deb DEB ARCH SRC      a Debian package, as shipped
#   check_windows_zip ZIP SRC   a Windows zip, as shipped (not run)

lib_fail() {
  echo "$(basename "$0" .sh): $*" >&2
  exit 1
}

# The lines of a script's header from "# usage:" to the line before
# "# end of usage", without their comment marks: usage_text on standard
# output, usage_exit on standard error before exit 2.
usage_text() { # SCRIPT
  local text
  text=$(sed -n '/^# usage:$/,/^# end of usage$/{/^# end of usage$/d; s/^# \{0,1\}//p}' "$1")
  [ -n "$text" ] || lib_fail "$1 has no \"# usage:\" block"
  echo "$text"
}
usage_exit() { # SCRIPT
  usage_text "$1" >&2
  exit 2
}

# In a condition (`f || handler`, `if f`) bash turns set -e off inside a
# function, and the function's lib_fail would end the caller before its
# handler runs: in a bash of its own, set -e holds and an exit is a status.
lib_run() { # FUNCTION [ARG...]
  bash -euo pipefail -c 'source "$1" && shift && "$@"' "$0" "${BASH_SOURCE[0]}" "$@"
}

project_version() {
  local version
  version=$(sed -n 's/^project(gradovert VERSION \([0-9.]*\) .*/\1/p' "${1:-.}/CMakeLists.txt")
  [ -n "$version" ] || lib_fail "no project version in CMakeLists.txt"
  echo "$version"
}

# The version is written in CMakeLists.txt; debian/changelog's and NEWS's
# newest entries and every version the README names must be that one.
check_versions() { # SRC
  local src=$1 version changelog news readme
  version=$(project_version "$src")
  changelog=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
  [ "$changelog" = "$version" ] ||
    lib_fail "the newest entry of debian/changelog is $changelog, the project is $version"
  news=$(sed -n 's/^\* Noteworthy changes in release \([^ ]*\) .*/\1/p' "$src/NEWS" | head -n1)
  [ "$news" = "$version" ] || lib_fail "the newest release in NEWS is $news, the project is $version"
  readme=$(grep -o -E '(gradovert[-_]|[Vv]ersion )[0-9]+\.[0-9]+\.[0-9]+' "$src/README.md" |
    grep -o -E '[0-9]+\.[0-9]+\.[0-9]+' | sort -u | tr '\n' ' ')
  [ "$readme" = "$version " ] || lib_fail "the README names version(s) $readme; the project is $version"
  echo "version $version: CMakeLists.txt, debian/changelog, NEWS and the README agree"
}

# A locale that the caller may have set but this machine lacks: a program
# or shell that tries it gets a warning, and every result must still be
# the same.
uninstalled_locale() {
  local name
  for name in es_ES.UTF-8 de_DE.UTF-8 fr_FR.UTF-8 pt_BR.UTF-8; do
    if ! locale -a 2>/dev/null | grep -qi -x "${name%.*}\.utf-\?8"; then
      echo "$name"
      return 0
    fi
  done
  lib_fail "every locale tried is installed here"
}

# GoogleTest from Debian's sources (package googletest), built and installed
# into DIR/prefix for the target of a toolchain file (none: the host), with
# the compiler and flags of the environment (CXX, CXXFLAGS, LDFLAGS).
build_gtest() { # TOOLCHAIN|"" DIR [CMAKE-ARG...]
  local toolchain=$1 dir=$2
  shift 2
  local args=(-DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    "-DCMAKE_INSTALL_PREFIX=$PWD/$dir/prefix" "$@")
  [ -z "$toolchain" ] || args+=("-DCMAKE_TOOLCHAIN_FILE=$PWD/$toolchain")
  cmake -S /usr/src/googletest -B "$dir" "${args[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)" >/dev/null
  cmake --install "$dir" >/dev/null
}

# Which working arithmetic the target compiler's own headers make the program
# pick: compiled only, nothing runs.
check_working_arithmetic() { # COMPILER LDBL_MANT_DIG ARITHMETIC [FLAG...]
  local cxx=$1 digits=$2 arith=$3
  shift 3
  printf '%s\n' '#include <cfloat>' '#include <type_traits>' \
    '#include "conversion/working_precision.h"' \
    "static_assert(LDBL_MANT_DIG == $digits, \"long double of another width\");" \
    "static_assert(std::is_same<gradovert::WorkingArithmetic, gradovert::$arith>::value, \"other arithmetic\");" |
    "$cxx" -std=c++17 -fsyntax-only -I src "$@" -x c++ -
  echo "long double has $digits significand bits: $arith is used"
}

# The display of every value by both formattings (ctest label display, in
# the scans of every argument) takes about 18 CPU-minutes on x86-64 and
# more on i686: it runs from 4 processors up. Below that the arguments that
# leave it out are printed, one a line, and the run's "left out" list
# (CI_LEFT_OUT, as .ci/run keeps it) says so.
display_scan_skip() { # WHERE
  local usable note
  usable=$(nproc)
  [ "$usable" -lt 4 ] || return 0
  note="the display of every value by both formattings on $1 (only $usable processors usable,"
  note+=" it runs from 4 on); by hand: ctest --test-dir BUILD -L display"
  echo "-- left out: $note" >&2
  [ -z "${CI_LEFT_OUT:-}" ] || echo "$note" >>"$CI_LEFT_OUT"
  printf '%s\n' -LE display
}

# A new wine prefix in DIR (new or empty), without a display (no
# Mono, no Gecko), with its own wine server kept until end_wine_prefix.
# Wine's first start in a new prefix mostly waits, so it runs in the
# background: wait for $wine_boot_pid before the first program runs.
start_wine_prefix() { # DIR [ARCH]
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$1"
  (
    export WINEPREFIX=$1
    [ -z "${2:-}" ] || export WINEARCH=$2
    wineserver -p && wineboot -i </dev/null
  ) >"$1.log" 2>&1 &
  # shellcheck disable=SC2034 # for the caller
  wine_boot_pid=$!
}
end_wine_prefix() { # DIR
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  rm -rf "$1" "$1.log"
}

# The manual page as shipped (plain or gzipped): groff finds nothing to warn
# about, man renders it without a complaint, in plain ASCII, with every
# section, and its header names the version and the date.
check_man_page() { # PAGE VERSION DATE
  local page=$1 version=$2 date=$3 out rendered errors
  errors=$(mktemp)
  out=$(gzip -dcf "$page" | groff -ww -z -man 2>&1)
  [ -z "$out" ] || lib_fail "groff warns about $page: $out"
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" 2>"$errors") ||
    lib_fail "man -l $page fails: $(cat "$errors")"
  [ ! -s "$errors" ] || lib_fail "man -l $page complains: $(cat "$errors")"
  rm -f "$errors"
  check_manual_text "$page" "$version" "$date" <<<"$rendered"
}

# The manual as text (rendered by man, or the Windows zip's gradovert.txt)
# on standard input.
check_manual_text() { # NAME VERSION DATE
  local text section
  text=$(cat)
  grep -q "gradovert $version" <<<"$text" || lib_fail "$1 does not name version $version"
  grep -q "$3" <<<"$text" || lib_fail "$1 does not give the date $3"
  for section in NOMBRE SINOPSIS DESCRIPCION EJEMPLO "ESTADO DE SALIDA" NOTAS "VEASE TAMBIEN"; do
    grep -q "^$section" <<<"$text" || lib_fail "$1 has no $section section"
  done
  if LC_ALL=C grep -q '[^[:print:][:space:]]' <<<"$text"; then
    lib_fail "$1 is not plain ASCII"
  fi
}

# The date of debian/changelog's newest entry as the manual page gives it
# (cmake/packaging.cmake writes it there): "21 de diciembre de 2026".
release_date() { # SRC
  local months=(enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre)
  local when
  when=$(dpkg-parsechangelog -l "$1/debian/changelog" -S Date)
  echo "$(LC_ALL=C date -u -d "$when" +%-d) de ${months[$(($(LC_ALL=C date -u -d "$when" +%-m) - 1))]} de $(LC_ALL=C date -u -d "$when" +%Y)"
}

# A Debian package as it ships: lintian (any warning or error fails; info
# and pedantic tags are shown), its fields, its files, its copyright and
# changelog (the source's), its manual page, a stripped and dynamically
# linked program.
check_deb() { # DEB ARCH SRC
  local deb=$1 arch=$2 src=$3 version root files depends names lib
  version=$(project_version "$src")
  lintian --fail-on warning,error --display-info --pedantic "$deb" ||
    lib_fail "lintian: $deb"
  field() { dpkg-deb --field "$deb" "$1"; }
  [ "$(field Package)" = gradovert ] || lib_fail "$deb: Package is '$(field Package)'"
  [ "$(field Version)" = "$version" ] || lib_fail "$deb: Version is '$(field Version)', the project is $version"
  [ "$(field Section)" = utils ] || lib_fail "$deb: Section is '$(field Section)'"
  [ "$(field Architecture)" = "$arch" ] || lib_fail "$deb: Architecture is '$(field Architecture)'"
  [ -n "$(field Maintainer)" ] || lib_fail "$deb: no Maintainer"
  depends=$(field Depends)
  names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
  for lib in libc6 libstdc++6; do
    grep -qxF "$lib" <<<"$names" || lib_fail "$deb: Depends lacks $lib: $depends"
  done
  root=$(mktemp -d)
  dpkg-deb -x "$deb" "$root"
  files=$(cd "$root" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  [ "$files" = "./usr/bin/gradovert ./usr/share/doc/gradovert/changelog.gz ./usr/share/doc/gradovert/copyright ./usr/share/man/man1/gradovert.1.gz " ] ||
    lib_fail "$deb holds $files"
  [ -x "$root/usr/bin/gradovert" ] || lib_fail "$deb: usr/bin/gradovert is not executable"
  if readelf -S "$root/usr/bin/gradovert" | grep -q '\.comment'; then
    lib_fail "$deb: usr/bin/gradovert keeps its .comment section"
  fi
  readelf -l "$root/usr/bin/gradovert" | grep -q INTERP || lib_fail "$deb: the program is not dynamically linked"
  cmp -s "$src/debian/copyright" "$root/usr/share/doc/gradovert/copyright" ||
    lib_fail "$deb: the copyright is not debian/copyright"
  gzip -9n <"$src/debian/changelog" | cmp -s - "$root/usr/share/doc/gradovert/changelog.gz" ||
    lib_fail "$deb: changelog.gz is not debian/changelog through gzip -9n"
  check_man_page "$root/usr/share/man/man1/gradovert.1.gz" "$version" "$(release_date "$src")"
  rm -rf "$root"
  echo "$deb: lintian clean (pedantic tags shown), fields, files, copyright, changelog, manual page"
}

# A Windows zip as it ships: its four files, the licence and the README the
# source's, the manual as plain text, and a program that needs no DLL but
# Windows' own.
check_windows_zip() { # ZIP SRC
  local zip=$1 src=$2 version name scratch files dlls
  version=$(project_version "$src")
  name=$(basename "$zip" .zip)
  scratch=$(mktemp -d)
  (cd "$scratch" && cmake -E tar xf "$zip")
  files=$(cd "$scratch" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  [ "$files" = "./$name/LICENSE ./$name/README.md ./$name/gradovert.exe ./$name/gradovert.txt " ] ||
    lib_fail "$zip holds $files"
  cmp -s "$src/LICENSE" "$scratch/$name/LICENSE" || lib_fail "$zip: LICENSE is not the source's"
  cmp -s "$src/README.md" "$scratch/$name/README.md" || lib_fail "$zip: README.md is not the source's"
  check_manual_text "$zip's gradovert.txt" "$version" "$(release_date "$src")" <"$scratch/$name/gradovert.txt"
  # Linked statically: only DLLs that come with Windows itself.
  dlls=$(objdump -p "$scratch/$name/gradovert.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
  [ -n "$dlls" ] || lib_fail "$zip: objdump finds no DLL imports in gradovert.exe"
  if grep -qiE 'libstdc|libgcc|libwinpthread' <<<"$dlls"; then
    lib_fail "$zip: gradovert.exe needs MinGW DLLs: $dlls"
  fi
  rm -rf "$scratch"
  echo "$zip: files, licence, README, manual as text; imports only $dlls"
}
