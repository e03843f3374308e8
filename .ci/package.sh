#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package of the working tree, for a quick look by hand: builds
# it with CPack, runs on it the checks that every .deb of the release gets
# (.ci/lib.sh's check_deb: lintian with its pedantic tags shown, any warning
# or error failing; fields, files, copyright, changelog, manual page) and
# the end-to-end cases with its unpacked program. CI runs these checks on
# the release's own packages (.ci/release.sh), not here.
# PACKAGE_BUILD=DIR packages a build that is already there.
# Run from anywhere: bash .ci/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

# What a fresh machine may lack.
source .ci/install.sh
want cmake cmake
want g++ g++
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want dpkg-dev dpkg-shlibdeps
want groff-base groff
want man-db man
want lintian lintian
install_wanted --no-install-recommends

build="${PACKAGE_BUILD:-build-ship-deb}"
check_versions .
if [ -z "${PACKAGE_BUILD:-}" ]; then
  cmake -S . -B "$build" -DGRADOVERT_TESTS=OFF -DGRADOVERT_WERROR=ON
fi
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/gradovert_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/gradovert_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then lib_fail "expected one .deb, found: ${debs[*]}"; fi
deb=${debs[0]}
check_deb "$deb" "$(dpkg --print-architecture)" .
root=$build/root
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
python3 tests/e2e/run_cases.py tests/e2e/cases -- "$root/usr/bin/gradovert"
echo "package: $deb is good"
