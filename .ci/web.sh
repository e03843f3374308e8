#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page: the program built for wasm32 with its page, then played in
# Chromium, Firefox and WebKit against a native build of the program in tmux
# (every end-to-end case typed key by key, editing keys, pastes, the restart
# button, the keyboard alone, axe-core; a phone in Chromium). Screenshots
# and results in web-test-results/ENGINE/ of the wasm32 build.
# Run from anywhere: bash .ci/web.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=$(nproc)
start=$(date +%s)

source .ci/install.sh
want cmake cmake
want g++ g++
want python3 python3
want libfast-float-dev /usr/include/fast_float/fast_float.h
want_web_page
want_web_app
install_wanted --no-install-recommends

echo "== web page: npm packages from the lock file"
(cd web && npm ci --no-audit --no-fund --loglevel=error)

# WEB_NATIVE_PROGRAM=PATH compares with a native program built already, and
# WEB_WASM_BUILD=DIR adds the page to a wasm32 build that is there already
# (CI gives them the README's build and .ci/wasm.sh's); otherwise both are
# built here.
native=${WEB_NATIVE_PROGRAM:-}
if [ -z "$native" ]; then
  echo "== web page: the native program to compare against"
  cmake -S . -B build-web-native -DCMAKE_BUILD_TYPE=Release -DGRADOVERT_TESTS=OFF >/dev/null
  cmake --build build-web-native -j"$jobs" --target gradovert >/dev/null
  native=build-web-native/gradovert
fi
[ -x "$native" ] || { echo "web: no native program at $native" >&2; exit 1; }
native=$(cd "$(dirname "$native")" && pwd)/$(basename "$native")
web=${WEB_WASM_BUILD:-build-web}

echo "== web page: wasm32 build ($web)"
if [ -z "${WEB_WASM_BUILD:-}" ]; then
  cmake -S . -B "$web" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/wasm32-emscripten.cmake" \
    -DGRADOVERT_TESTS=OFF -DGRADOVERT_WERROR=ON -DGRADOVERT_WEB_PAGE=ON \
    -DGRADOVERT_WEB_NATIVE_PROGRAM="$native" >/dev/null
else
  cmake -S . -B "$web" -DGRADOVERT_WEB_PAGE=ON -DGRADOVERT_WEB_NATIVE_PROGRAM="$native" >/dev/null
fi
cmake --build "$web" -j"$jobs" --target gradovert_web_page >/dev/null
ls -l "$web/web"

# Each engine's test types key by key and waits for the screen to settle:
# side by side only where each can have processors of its own (two each),
# so that their waits never race one another for a processor.
# Below 4 processors the engines' tests run one at a time, and each
# end-to-end case is played in one engine only (every other scenario in
# every engine); from 4 up, every case in every engine.
if [ "$jobs" -lt 4 ]; then
  export GRADOVERT_WEB_SPREAD_CASES=1
  echo "the end-to-end cases in the browsers: each in one engine only, the engines in turn (only $jobs processors usable, every case in every engine from 4 on); by hand: bash .ci/web.sh on 4 or more processors" \
    >>"${CI_LEFT_OUT:-/dev/null}"
fi
web_jobs=$((jobs / 2))
[ "$web_jobs" -ge 1 ] || web_jobs=1
[ "$web_jobs" -le 4 ] || web_jobs=4
echo "== web page: in Chromium, Firefox and WebKit against the native program in tmux ($web_jobs at a time)"
ctest --test-dir "$web/web-cmake" --output-on-failure --no-tests=error -j"$web_jobs"

echo "== web page: done in $(($(date +%s) - start)) s"
