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
