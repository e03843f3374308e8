#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging check: builds the Debian package with CPack, runs lintian on it
# (any warning or error fails), unpacks it into a scratch root (dpkg -x, so
# the system is not touched), checks its metadata, its files, its copyright,
# changelog and manual page, and runs the unpacked binary end to end. Also
# checks that the one version agrees everywhere and what `cmake --install`
# lays out.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package: $*" >&2
  exit 1
}

# What a fresh machine may lack.
source .ci/install.sh
want cmake cmake
want g++ g++
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want dpkg-dev dpkg-shlibdeps
want file file
want groff-base groff
want man-db man
want lintian lintian
install_wanted --no-install-recommends

build="build-ship-deb"
root="$build/root"
prefix="$build/prefix"

# The one version is the project's, which CMake gives the package and the
# manual page; the changelog and NEWS must name it as their latest release.
version=$(sed -n 's/^project(gradovert VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
echo "-- version $version: debian/changelog and NEWS agree"
changelog_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "the latest entry of debian/changelog is $changelog_version, the project is $version"
news_version=$(sed -n 's/^\* Noteworthy changes in release \([^ ]*\) .*/\1/p' NEWS | head -n1)
[ "$news_version" = "$version" ] || fail "the latest release in NEWS is $news_version, the project is $version"

echo "-- build and package"
cmake -S . -B "$build" -DGRADOVERT_TESTS=OFF -DGRADOVERT_WERROR=ON
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/gradovert_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/gradovert_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
dpkg-deb --info "$deb"

echo "-- the manual page, as configured, is clean for groff"
configured_page="$build/man/gradovert.1"
out=$(groff -ww -z -man "$configured_page" 2>&1)
[ -z "$out" ] || fail "groff warns about $configured_page: $out"

echo "-- lintian: no warning and no error (info and pedantic tags are shown)"
lintian --fail-on warning,error --display-info --pedantic "$deb"

echo "-- metadata"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = gradovert ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project is $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for lib in libc6 libstdc++6; do
  [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib: $depends"
done

echo "-- contents"
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
files=$(cd "$root" && find . -type f | sort)
expected="./usr/bin/gradovert
./usr/share/doc/gradovert/changelog.gz
./usr/share/doc/gradovert/copyright
./usr/share/man/man1/gradovert.1.gz"
[ "$files" = "$expected" ] || fail "unexpected files in the package:"$'\n'"$files"
[ -x "$root/usr/bin/gradovert" ] || fail "usr/bin/gradovert is not executable"
if readelf -S "$root/usr/bin/gradovert" | grep -q '\.comment'; then
  fail "usr/bin/gradovert keeps its .comment section"
fi

echo "-- copyright and changelog"
doc="$root/usr/share/doc/gradovert"
cmp -s debian/copyright "$doc/copyright" || fail "the packaged copyright is not debian/copyright"
gzip -9n <debian/changelog | cmp -s - "$doc/changelog.gz" ||
  fail "the packaged changelog.gz is not debian/changelog through gzip -9n"

echo "-- the packaged manual page"
page="$root/usr/share/man/man1/gradovert.1.gz"
out=$(gzip -dc "$page" | groff -ww -z -man 2>&1)
[ -z "$out" ] || fail "groff warns about the packaged page: $out"
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" 2>"$build/man.err")
[ ! -s "$build/man.err" ] || fail "man -l complains: $(cat "$build/man.err")"
grep -q "gradovert $version" <<<"$rendered" || fail "the manual page does not name version $version"
for section in NOMBRE SINOPSIS DESCRIPCION EJEMPLO "ESTADO DE SALIDA" NOTAS "VEASE TAMBIEN"; do
  grep -q "^$section" <<<"$rendered" || fail "man -l shows no $section section"
done
if LC_ALL=C grep -q '[^[:print:][:space:]]' <<<"$rendered"; then
  fail "the rendered page is not plain ASCII"
fi

echo "-- the unpacked binary, end to end"
python3 tests/e2e/run_cases.py tests/e2e/cases -- "$root/usr/bin/gradovert"

echo "-- cmake --install"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/gradovert" ] || fail "cmake --install put no bin/gradovert"
cmp -s "$configured_page" "$prefix/share/man/man1/gradovert.1" ||
  fail "cmake --install put no share/man/man1/gradovert.1"
for f in copyright changelog.gz; do
  [ -f "$prefix/share/doc/gradovert/$f" ] || fail "cmake --install put no share/doc/gradovert/$f"
done

echo "package: $deb is good"
