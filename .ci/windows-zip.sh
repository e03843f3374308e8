#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows zip: builds the 64-bit Windows program with MinGW-w64 (static,
# no tests), packs it with `cpack -G ZIP` into gradovert-<version>-win64.zip
# beside its licence, the README and the manual as plain text, checks what
# the zip holds, unpacks it into a scratch folder and runs the end-to-end
# cases with the unpacked program under wine (CR LF line ends allowed).
# Run from anywhere: bash .ci/windows-zip.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${JOBS:-$(nproc)}

fail() {
  echo "windows-zip: $*" >&2
  exit 1
}

# What a fresh machine may lack.
source .ci/install.sh
want cmake cmake
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want g++-mingw-w64-x86-64 x86_64-w64-mingw32-g++-posix
want binutils-mingw-w64-x86-64 x86_64-w64-mingw32-objdump
want groff-base groff
want wine wine
want wine64 /usr/lib/wine/wine64
install_wanted --no-install-recommends

version=$(sed -n 's/^project(gradovert VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
# ZIP_BUILD=DIR packs a Windows build that is already there (CI gives it the
# one .ci/cross.sh tests) instead of making one.
build="${ZIP_BUILD:-build-zip}"
name=gradovert-$version-win64
zip=$build/$name.zip

echo "== Windows zip: build"
if [ -z "${ZIP_BUILD:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DGRADOVERT_TESTS=OFF -DGRADOVERT_WERROR=ON
fi
cmake --build "$build" -j"$jobs"

echo "== Windows zip: cpack -G ZIP"
rm -f "$build"/gradovert-*.zip
(cd "$build" && cpack -G ZIP)
[ -f "$zip" ] || fail "cpack made no $zip: $(ls "$build"/*.zip 2>/dev/null)"

echo "== Windows zip: contents"
python3 -m zipfile -l "$zip"
files=$(python3 -c 'import sys, zipfile
print("\n".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' "$zip")
expected="$name/LICENSE
$name/README.md
$name/gradovert.exe
$name/gradovert.txt"
[ "$files" = "$expected" ] || fail "unexpected files in the zip:"$'\n'"$files"

scratch=$(mktemp -d)
# A fresh wine prefix of our own, without a display (no Mono, no Gecko), and
# one wine server for the runs; both go at the end, with the scratch folder.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$scratch"
}
trap cleanup EXIT

(cd "$scratch" && cmake -E tar xf "$repo/$zip")
unpacked=$scratch/$name
exe=$unpacked/gradovert.exe

echo "== Windows zip: the unpacked files"
cmp -s LICENSE "$unpacked/LICENSE" || fail "the zip's LICENSE is not the tree's"
cmp -s README.md "$unpacked/README.md" || fail "the zip's README.md is not the tree's"
manual=$unpacked/gradovert.txt
for section in NOMBRE SINOPSIS DESCRIPCION EJEMPLO "ESTADO DE SALIDA" NOTAS "VEASE TAMBIEN"; do
  grep -q "^$section" "$manual" || fail "the manual has no $section section"
done
grep -q "gradovert $version" "$manual" || fail "the manual does not name version $version"
if LC_ALL=C grep -q '[^[:print:][:space:]]' "$manual"; then
  fail "the manual is not plain ASCII text"
fi
# Linked statically: only DLLs that come with Windows itself.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
echo "gradovert.exe imports: $dlls"
if grep -qiE 'libstdc|libgcc|libwinpthread' <<<"$dlls"; then
  fail "gradovert.exe needs MinGW DLLs: $dlls"
fi

echo "== Windows zip: end-to-end cases with the unpacked program under wine (CR LF line ends)"
wineserver -p
wineboot -i </dev/null >/dev/null 2>&1
# wine sometimes fails to start a program at all, even the first one in a
# new prefix (no output, a failing status): such a case is run once more.
python3 tests/e2e/run_cases.py --crlf --retry-silent tests/e2e/cases -- wine "$exe"

echo "windows-zip: $zip is good"
