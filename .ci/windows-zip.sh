#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The 64-bit Windows zip of the working tree, for a quick look by hand:
# builds the program with MinGW-w64 (static, no tests), packs it with
# `cpack -G ZIP`, runs on it the checks that the release's zips get
# (.ci/lib.sh's check_windows_zip: files, licence, README, manual as text,
# DLLs) and the end-to-end cases with the unpacked program under wine (CR LF
# line ends). CI runs these on the release's own zips (.ci/release.sh).
# ZIP_BUILD=DIR packs a Windows build that is already there.
# Run from anywhere: bash .ci/windows-zip.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source .ci/lib.sh
source .ci/targets.sh
# The 64-bit Windows target of .ci/targets.txt.
target=win64

# What a fresh machine may lack.
source .ci/install.sh
want cmake cmake
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want "$(target "$target" package)" "$(target "$target" compiler)"
want dpkg-dev dpkg-parsechangelog
want groff-base groff
want wine wine
want wine64 /usr/lib/wine/wine64
install_wanted --no-install-recommends

version=$(project_version)
build="${ZIP_BUILD:-build-zip}"
name=gradovert-$version-$target
zip=$repo/$build/$name.zip

scratch=$(mktemp -d)
cleanup() {
  end_wine_prefix "$scratch/wine"
  rm -rf "$scratch"
}
trap cleanup EXIT
start_wine_prefix "$scratch/wine" "$target"

if [ -z "${ZIP_BUILD:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/$(target "$target" toolchain).cmake" \
    -DGRADOVERT_TESTS=OFF -DGRADOVERT_WERROR=ON
fi
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/gradovert-*.zip
(cd "$build" && cpack -G ZIP)
[ -f "$zip" ] || lib_fail "cpack made no $zip: $(ls "$build"/*.zip 2>/dev/null)"
check_windows_zip "$zip" .

(cd "$scratch" && cmake -E tar xf "$zip")
wait "$wine_boot_pid" || { cat "$scratch/wine.log"; lib_fail "wine did not start in a new prefix"; }
# wine sometimes fails to start a program at all, even the first one in a
# new prefix (no output, a failing status): such a case is run once more.
WINEPREFIX=$scratch/wine python3 tests/e2e/run_cases.py --crlf --retry-silent tests/e2e/cases -- \
  wine "$scratch/$name/gradovert.exe"
echo "windows-zip: $zip is good"
