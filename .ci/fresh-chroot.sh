#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The proof that .ci/run sets up a new machine by itself: a fresh Debian 12
# chroot (debootstrap --variant=minbase bookworm), a clone of the
# repository's committed HEAD inside it, and `bash .ci/run` run there with
# no standard input. Run by hand, as root, on a Debian or Ubuntu host with
# network to the Debian mirror; CI does not run it.
#
# usage:
#   sudo bash .ci/fresh-chroot.sh [--keep] [--no-run] [DIR]
#
#   DIR       the chroot's folder: it must not exist yet, or be empty;
#             without one, a new folder under /var/tmp
#   --keep    leave the chroot in place afterwards (it is removed otherwise)
#   --no-run  make the chroot and check that apt works inside, but do not
#             run .ci/run
#
# The log of the run goes to DIR.log beside the chroot. /dev, /dev/pts, /proc
# and /sys are mounted inside for the run and unmounted on every exit; the
# folder is removed only once nothing is mounted below it. MIRROR overrides
# the Debian mirror (default http://deb.debian.org/debian).
# end of usage
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

keep=false
run=true
target=
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=true ;;
    --no-run) run=false ;;
    -h | --help)
      # shellcheck source=.ci/lib.sh
      source "$repo/.ci/lib.sh"
      usage_text "$0"
      exit 0
      ;;
    -*) echo "fresh-chroot: unknown option $1" >&2; exit 2 ;;
    *)
      [ -z "$target" ] || { echo "fresh-chroot: one folder only" >&2; exit 2; }
      target=$1
      ;;
  esac
  shift
done
mirror=${MIRROR:-http://deb.debian.org/debian}

fail() {
  echo "fresh-chroot: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "debootstrap, mount and chroot need root: run it with sudo"
source "$repo/.ci/install.sh"
want debootstrap debootstrap
want git git
install_wanted --no-install-recommends

# The folder: one we make now, or an empty one; never one with things in it.
if [ -z "$target" ]; then
  target=$(mktemp -d /var/tmp/gradovert-chroot.XXXXXX)
elif [ -e "$target" ]; then
  [ -d "$target" ] || fail "$target is not a folder"
  [ -z "$(ls -A "$target")" ] || fail "$target is not empty: give a new or empty folder"
else
  mkdir -p "$target"
fi
target=$(cd "$target" && pwd)
[ "$target" != / ] || fail "the chroot cannot be /"
log=$target.log

mounted=()
# Unmounts what this script mounted, last first; then removes the chroot
# unless asked to keep it, and only when nothing is mounted below it any more.
finish() {
  local status=$? i
  trap - EXIT INT TERM
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" ||
      echo "fresh-chroot: could not unmount ${mounted[i]}" >&2
  done
  if grep -q " $target/" /proc/mounts; then
    echo "fresh-chroot: still mounted below $target, left in place:" >&2
    grep " $target/" /proc/mounts >&2
  elif $keep; then
    echo "fresh-chroot: the chroot is kept in $target"
  else
    rm -rf --one-file-system "$target"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_in() { # MOUNT-ARGUMENTS... POINT
  local point=${*: -1}
  mount "${@:1:$#-1}" "$point"
  mounted+=("$point")
}

start=$SECONDS
echo "== debootstrap --variant=minbase bookworm $target ($mirror)"
debootstrap --variant=minbase bookworm "$target" "$mirror"
# No services start inside the chroot while packages are installed.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod 755 "$target/usr/sbin/policy-rc.d"
[ -s "$target/etc/resolv.conf" ] || cp /etc/resolv.conf "$target/etc/resolv.conf"

echo "== mounting /dev, /dev/pts, /proc and /sys"
mount_in --bind /dev "$target/dev"
mount_in --bind /dev/pts "$target/dev/pts"
mount_in -t proc proc "$target/proc"
mount_in -t sysfs sysfs "$target/sys"

echo "== cloning the repository's HEAD ($(git -C "$repo" rev-parse --short HEAD)) into /root/gradovert"
git clone -q --no-hardlinks "$repo" "$target/root/gradovert"

# A clean environment, as on a new machine: no variables of the caller's
# (but those the network needs, below).
chroot_env=()
in_chroot() {
  chroot "$target" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${chroot_env[@]}" "$@" </dev/null
}

echo "== apt inside the chroot"
in_chroot apt-get update -qq

# The certificate authorities that the host trusts beyond Debian's own
# (/usr/local/share/ca-certificates) are trusted inside as well: on a
# network whose proxy inspects TLS every machine needs them, or npm cannot
# reach its registry. node reads only its own list of authorities unless
# NODE_EXTRA_CA_CERTS names the system's, so the run gets that too.
shopt -s nullglob
local_cas=(/usr/local/share/ca-certificates/*.crt)
shopt -u nullglob
if [ ${#local_cas[@]} -gt 0 ]; then
  echo "== the host's own certificate authorities: ${local_cas[*]##*/}"
  in_chroot apt-get install -y -qq --no-install-recommends ca-certificates >/dev/null
  mkdir -p "$target/usr/local/share/ca-certificates"
  cp "${local_cas[@]}" "$target/usr/local/share/ca-certificates/"
  in_chroot update-ca-certificates >/dev/null
  chroot_env+=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
fi
if ! $run; then
  echo "fresh-chroot: the chroot is ready after $((SECONDS - start)) s; .ci/run not run (--no-run)"
  exit 0
fi

echo "== bash .ci/run inside the chroot, no standard input (log: $log)"
set +e
in_chroot /bin/bash -c 'cd /root/gradovert && bash .ci/run' 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
elapsed=$((SECONDS - start))
if [ "$status" -eq 0 ]; then
  echo "fresh-chroot: .ci/run passed in a fresh bookworm chroot ($elapsed s in all; log: $log)"
else
  echo "fresh-chroot: .ci/run FAILED with status $status after $elapsed s (log: $log)" >&2
fi
exit "$status"
