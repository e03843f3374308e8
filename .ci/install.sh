# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the CI scripts and bench/run_all.sh: install what a fresh Debian
# machine lacks, in one apt-get call.
#
#   want PACKAGE [PROBE]   PROBE is a command name or an absolute path that
#                          the package provides; without one the package
#                          itself is looked up with dpkg.
#   install_wanted [APT-OPTION...]
#                          installs every package wanted and missing; not
#                          being root is an error only when something is.

ci_wanted=()

want() {
  local pkg=$1 probe=${2:-}
  if [ -z "$probe" ]; then
    dpkg -s "$pkg" >/dev/null 2>&1 && return 0
  elif [[ $probe == /* ]]; then
    [ -e "$probe" ] && return 0
  else
    command -v "$probe" >/dev/null 2>&1 && return 0
  fi
  ci_wanted+=("$pkg")
}

install_wanted() {
  [ ${#ci_wanted[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "install these first: ${ci_wanted[*]}" >&2
    exit 1
  fi
  echo "== installing: ${ci_wanted[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" "${ci_wanted[@]}" >/dev/null
  ci_wanted=()
}

# The package sets that several scripts want.

# The cross compilers of every Linux and Windows target (.ci/targets.txt),
# qemu-user and wine.
want_cross_toolchains() {
  # shellcheck source=.ci/targets.sh
  source "$(dirname "${BASH_SOURCE[0]}")/targets.sh"
  local name
  for name in $(cross_targets); do
    want "$(target "$name" package)" "$(target "$name" compiler)"
  done
  want qemu-user qemu-aarch64
  want wine wine
  want wine64 /usr/lib/wine/wine64
}

# Emscripten with the node it runs under, and what the web page and its
# browser test need beside it.
want_emscripten() {
  want emscripten em++
  want nodejs node
  want node-acorn /usr/share/nodejs/acorn/package.json
}
want_web_page() {
  want_emscripten
  want npm npm
  want chromium /usr/bin/chromium
  want firefox-esr /usr/bin/firefox-esr
  want webkit2gtk-driver /usr/bin/WebKitWebDriver
  want xvfb xvfb-run
  want xauth xauth
  want tmux tmux
  want groff-base groff
  want binaryen wasm-ctor-eval
}
# What the page as an app needs beside: rsvg-convert, which draws its icons
# from favicon.svg, and pngquant, which gives them a small palette.
want_web_app() {
  want librsvg2-bin rsvg-convert
  want pngquant pngquant
}
