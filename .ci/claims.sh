#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the release's programs need of the system and the processor, read
# from the release's own files and held against what the README says:
#   - the dynamically linked programs (the .debs' and the RPMs'): the newest
#     GLIBC_ and GLIBCXX_ symbol versions that each needs (objdump -T) are at
#     most the README's, and so is the libc6 version each .deb depends on
#     (the amd64 one the GLIBC_ version, the others the README's libc6);
#   - the armhf programs (static tarball and .deb): built for the ARM
#     architecture the README names (readelf -A, Tag_CPU_arch);
#   - the 32-bit x86 programs (i686 tarball, i386 .deb, win32 zip): built
#     with SSE2 for float and double (-msse2 -mfpmath=sse in each build's
#     compile commands), and the dynamically linked ones, which hold the
#     program's own code alone, use SSE2 instructions; the README says so.
# A check fails when a build starts needing more than the README says.
#
#   bash .ci/claims.sh OUTDIR SRC WORK
# OUTDIR holds the release files, SRC the unpacked source (its README.md),
# WORK the release's build folders (b-static-i686, b-deb-i386, b-win32).
set -euo pipefail
[ $# -eq 3 ] || { sed -n '3,17s/^# \{0,1\}//p' "$0" >&2; exit 2; }
out=$1 src=$2 work=$3
readme=$src/README.md
# shellcheck source=.ci/lib.sh
source "$(dirname "$0")/lib.sh"
version=$(project_version "$src")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { lib_fail "$@"; }

# The README's limits, each written once there.
readme_glibc=$(grep -o -m1 -E 'GLIBC_[0-9.]*[0-9]' "$readme" | sed 's/^GLIBC_//') ||
  fail "the README names no GLIBC_ version"
readme_glibcxx=$(grep -o -m1 -E 'GLIBCXX_[0-9.]*[0-9]' "$readme" | sed 's/^GLIBCXX_//') ||
  fail "the README names no GLIBCXX_ version"
readme_libc6=$(sed -n 's/.*libc6 (>= \([0-9.]*[0-9]\)).*/\1/p' "$readme" | head -n1)
[ -n "$readme_libc6" ] || fail "the README names no libc6 (>= ...) for the other architectures' .debs"
readme_arm=$(grep -o -m1 -E 'ARMv[0-9]+' "$readme" | sed 's/^ARM//') || fail "the README names no ARM architecture"
grep -q 'SSE2' "$readme" || fail "the README does not say that the 32-bit x86 programs need SSE2"

# Is version A at most version B?
at_most() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n1)" = "$2" ]; }
newest() { # PREFIX: the newest PREFIX_x.y symbol version in objdump -T's output on stdin
  grep -o -E "\b$1_[0-9][0-9.]*" | sed "s/^$1_//" | sort -uV | tail -n1
}

declare -A objdump_of=([amd64]=objdump [i386]=i686-linux-gnu-objdump [arm64]=aarch64-linux-gnu-objdump
  [armhf]=arm-linux-gnueabihf-objdump [x86_64]=objdump [aarch64]=aarch64-linux-gnu-objdump)
dynamic_program() { # LABEL FILE: the program, unpacked, on stdout
  local dir=$scratch/$1
  mkdir -p "$dir"
  case $2 in
  *.deb) dpkg-deb -x "$2" "$dir" ;;
  *.rpm) (cd "$dir" && cmake -E tar xf "$2") ;;
  esac
  echo "$dir/usr/bin/gradovert"
}

echo "-- the dynamically linked programs: newest symbol versions (the README: GLIBC_$readme_glibc, GLIBCXX_$readme_glibcxx)"
for pkg in deb:amd64 deb:i386 deb:arm64 deb:armhf rpm:x86_64 rpm:aarch64; do
  kind=${pkg%%:*} arch=${pkg#*:}
  if [ "$kind" = deb ]; then file=$out/gradovert_${version}_$arch.deb; else file=$out/gradovert-$version-1.$arch.rpm; fi
  [ -f "$file" ] || fail "no $file"
  program=$(dynamic_program "$kind-$arch" "$file")
  symbols=$("${objdump_of[$arch]}" -T "$program")
  glibc=$(newest GLIBC <<<"$symbols")
  glibcxx=$(newest GLIBCXX <<<"$symbols")
  if [ -z "$glibc" ] || [ -z "$glibcxx" ]; then
    fail "$(basename "$file"): objdump -T finds no GLIBC_ or GLIBCXX_ versions"
  fi
  echo "$(basename "$file"): GLIBC_$glibc, GLIBCXX_$glibcxx"
  at_most "$glibc" "$readme_glibc" || fail "$(basename "$file") needs GLIBC_$glibc, the README says GLIBC_$readme_glibc"
  at_most "$glibcxx" "$readme_glibcxx" ||
    fail "$(basename "$file") needs GLIBCXX_$glibcxx, the README says GLIBCXX_$readme_glibcxx"
  if [ "$kind" = deb ]; then
    # The package's own dependency: the amd64 one from the host's symbols
    # files, the others from the cross packages' shlibs files.
    libc6=$(dpkg-deb --field "$file" Depends | sed -n 's/.*libc6 (>= \([0-9.]*[0-9]\)).*/\1/p')
    [ -n "$libc6" ] || fail "$(basename "$file") names no libc6 (>= ...)"
    said=$readme_libc6
    [ "$arch" != amd64 ] || said=$readme_glibc
    echo "$(basename "$file"): Depends: libc6 (>= $libc6)"
    at_most "$libc6" "$said" || fail "$(basename "$file") depends on libc6 (>= $libc6), the README says $said"
  fi
done

echo "-- the armhf programs: the ARM architecture (the README: ARM$readme_arm)"
tar -C "$scratch" -xzf "$out/gradovert-$version-armhf.tar.gz"
for program in "$scratch/gradovert-$version-armhf/gradovert" "$scratch/deb-armhf/usr/bin/gradovert"; do
  arch=$(readelf -A "$program" | sed -n 's/^ *Tag_CPU_arch: //p')
  fp=$(readelf -A "$program" | sed -n 's/^ *Tag_FP_arch: //p')
  echo "${program#"$scratch/"}: Tag_CPU_arch $arch, Tag_FP_arch $fp"
  [ "$arch" = "$readme_arm" ] || fail "${program#"$scratch/"} is built for ARM $arch, the README says ARM$readme_arm"
done

echo "-- the 32-bit x86 programs: SSE2"
for build in b-static-i686 b-deb-i386 b-win32; do
  flags=$(cat "$work/$build/CMakeFiles/gradovert_core.dir/flags.make" "$work/$build/CMakeFiles/gradovert.dir/flags.make")
  [[ $flags == *"-msse2 -mfpmath=sse"* ]] || fail "$build is not compiled with -msse2 -mfpmath=sse"
done
echo "b-static-i686, b-deb-i386, b-win32: compiled with -msse2 -mfpmath=sse"
unzip_dir=$scratch/win32
mkdir -p "$unzip_dir"
(cd "$unzip_dir" && cmake -E tar xf "$out/gradovert-$version-win32.zip")
sse2='(cvtss2sd|cvtsd2ss|addsd|subsd|mulsd|divsd|ucomisd|comisd|cvttsd2si|cvtsi2sd|movsd|movapd|andpd|xorpd|pxor|movq|movdqa|movdqu)'
for program in "$scratch/deb-i386/usr/bin/gradovert" "$unzip_dir/gradovert-$version-win32/gradovert.exe"; do
  count=$(objdump -d "$program" | grep -c -E "[[:space:]]${sse2}[[:space:]].*%xmm" || true)
  echo "${program#"$scratch/"}: $count SSE2 instructions"
  [ "$count" -gt 0 ] || fail "${program#"$scratch/"} has no SSE2 instruction"
done
echo "claims: every program needs no more than the README says"
