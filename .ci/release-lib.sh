# shellcheck shell=bash disable=SC2154 # the settings are release.sh's
# SPDX-License-Identifier: MIT
# Sourced by .ci/release.sh: what its steps share. They use the release's
# settings: $work (the scratch folder), $src (the unpacked source), $cases
# (the end-to-end cases), $run (yes: run and check the files; no: only
# pack them), $SOURCE_DATE_EPOCH and $build_jobs.
#
#   fail MESSAGE...             release: MESSAGE on standard error, exit 1
#   step MESSAGE...             a step's title, with the seconds since the start
#   pack_tgz PARENT FOLDER ARCHIVE
#   pack_zip PARENT FOLDER ARCHIVE
#   files_in FOLDER             its files, sorted, on one line
#   run_cases LABEL [OPTION...] COMMAND...
#   start_build NAME CMAKE-ARG...   a build from the source, in the background
#   wait_builds                 waits for every build started
#   toolchain_args TARGET       the cmake arguments of a target's toolchain
#   deb_depends TARGET BINARY   the Debian dependencies of a program

fail() {
  echo "release: $*" >&2
  exit 1
}

step() { echo "== [$SECONDS s] $*"; }

# A tar.gz of one folder, the same bytes from the same files: names sorted,
# owner root, every time the commit's, no name or time in the gzip header.
pack_tgz() { # PARENT FOLDER ARCHIVE
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -C "$1" -cf - "$2" | gzip -9n >"$3"
}

# A zip of one folder, the same bytes from the same files, written by the
# archive code of CPack's zips (CMake's): names sorted, every file 0644
# (nothing in it runs by itself), every time the commit's. CMake takes the
# times from SOURCE_DATE_EPOCH, the access and change times too (--mtime
# would set the modification time alone). A zip keeps each time twice, in
# UTC and as a DOS time in the local time zone, here UTC.
pack_zip() { # PARENT FOLDER ARCHIVE
  find "$1/$2" -type d -exec chmod 0755 {} +
  find "$1/$2" -type f -exec chmod 0644 {} +
  (cd "$1" && find "$2" -type f | LC_ALL=C sort >"$work/zip-files-$2" &&
    TZ=UTC cmake -E tar cf "$3" --format=zip --files-from="$work/zip-files-$2")
}

# The files in a scratch folder where a release file was unpacked, sorted,
# on one line.
files_in() { # FOLDER
  (cd "$1" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
}

# The end-to-end cases with a program; a folder of its own for the output.
# The options before the command are run_cases.py's (--crlf, --retry-silent).
run_cases() { # LABEL [OPTION...] COMMAND...
  local label=$1
  [ "$run" = yes ] || return 0
  shift
  local options=()
  while [[ $1 == --* ]]; do
    options+=("$1")
    shift
  done
  python3 "$cases/../run_cases.py" "${options[@]}" "$cases" -- "$@" >"$work/e2e-$label.log" 2>&1 ||
    { cat "$work/e2e-$label.log"; fail "$label: the end-to-end cases fail"; }
  echo "$label: $(tail -n 1 "$work/e2e-$label.log")"
}

# Every build from the unpacked source, side by side, each with its log
# and its compile commands (compile_commands.json, which .ci/claims.sh
# reads). Release builds without debugging data, so that no build folder is
# written into a binary.
build_pids=()
build_names=()
start_build() { # NAME CMAKE-ARG...
  local name=$1
  shift
  (cmake -S "$src" -B "$work/b-$name" -DCMAKE_BUILD_TYPE=Release -DGRADOVERT_WERROR=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" &&
    cmake --build "$work/b-$name" -j"$build_jobs") >"$work/b-$name.log" 2>&1 &
  build_pids+=($!)
  build_names+=("$name")
}
wait_builds() {
  local i
  for i in "${!build_pids[@]}"; do
    wait "${build_pids[$i]}" || { tail -n 40 "$work/b-${build_names[$i]}.log"; fail "the build ${build_names[$i]} failed"; }
  done
}

# The toolchain file of a target, none for the host's compiler.
toolchain_args() { # TARGET
  local toolchain
  toolchain=$(target "$1" toolchain)
  [ "$toolchain" = - ] || echo "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/$toolchain.cmake"
}

# The Debian dependencies of one binary for its architecture, by
# dpkg-shlibdeps. Natively from the host's own libraries and their symbols
# files. For another architecture from the cross libraries (found with -l,
# so that no library of that architecture need be installed through
# multiarch) and the shlibs files of their cross packages
# (libc6-arm64-cross and the like); these name the target packages with
# their architecture (libc6:arm64), or a symbols file names the cross
# package itself (libgcc-s1-armhf-cross): a package of that architecture
# depends on the target package by its own name (libc6, libgcc-s1).
deb_depends() { # TARGET BINARY
  local arch root dir deps
  arch=$(target "$1" deb)
  root=$(cross_root "$1")
  dir=$work/shlibdeps-$arch
  mkdir -p "$dir/debian/gradovert/DEBIAN" "$dir/debian/gradovert/usr/bin"
  printf 'Source: gradovert\n\nPackage: gradovert\nArchitecture: any\n' >"$dir/debian/control"
  cp "$2" "$dir/debian/gradovert/usr/bin/gradovert"
  if [ -n "$root" ]; then
    deps=$(cd "$dir" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -O -l"$root/lib" debian/gradovert/usr/bin/gradovert)
  else
    deps=$(cd "$dir" && dpkg-shlibdeps -O debian/gradovert/usr/bin/gradovert)
  fi
  deps=${deps#shlibs:Depends=}
  [ -n "$deps" ] || fail "dpkg-shlibdeps found no dependencies for $arch"
  deps=${deps//-$arch-cross/}
  echo "${deps//:$arch/}"
}
