#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage:
# What the release's programs need of the system and the processor, read
# from the release's own files and held against what the README says (the
# targets and their files: .ci/targets.txt):
#   - the dynamically linked programs (the .debs' and the RPMs'): the newest
#     GLIBC_ and GLIBCXX_ symbol versions that each needs (objdump -T) are at
#     most the README's, and so is the libc6 version each .deb depends on
#     (the host's the GLIBC_ version, the others the README's libc6);
#   - the 32-bit ARM programs (armhf: static tarball and .deb): built for the
#     ARM architecture the README names (readelf -A, Tag_CPU_arch) with VFP
#     (Tag_FP_arch), the program's own code for no more than Debian's armhf
#     (VFPv3-D16, no NEON), as the README says;
#   - the 32-bit x86 programs (i686 tarball, i386 .deb, win32 zip): built
#     with SSE2 for float and double (the targets' flags, -msse2
#     -mfpmath=sse, in every compile command of each build), and the
#     dynamically linked ones, which hold the program's own code alone, use
#     SSE2 instructions; the README says so.
# A check fails when a build starts needing more than the README says.
#
#   bash .ci/claims.sh OUTDIR SRC WORK
# OUTDIR holds the release files, SRC the unpacked source (its README.md),
# WORK the release's build folders (b-static-<target>, b-deb-<arch>,
# b-<target>), each with its compile_commands.json (any CMake generator).
# end of usage
set -euo pipefail
# shellcheck source=.ci/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=.ci/targets.sh
source "$(dirname "$0")/targets.sh"
[ $# -eq 3 ] || usage_exit "$0"
out=$1 src=$2 work=$3
readme=$src/README.md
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
grep -q "ARM$readme_arm with VFP (Debian's armhf)" "$readme" ||
  fail "the README does not say that armhf is ARM$readme_arm with VFP (Debian's armhf)"
grep -q 'SSE2' "$readme" || fail "the README does not say that the 32-bit x86 programs need SSE2"

# Is version A at most version B?
at_most() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n1)" = "$2" ]; }
newest() { # PREFIX: the newest PREFIX_x.y symbol version in objdump -T's output on stdin
  grep -o -E "\b$1_[0-9][0-9.]*" | sed "s/^$1_//" | sort -uV | tail -n1
}

# The program of a package, unpacked once into scratch/KIND-TARGET.
package_program() { # KIND TARGET: its path on stdout
  local dir=$scratch/$1-$2 file
  case $1 in
  deb) file=$out/gradovert_${version}_$(target "$2" deb).deb ;;
  rpm) file=$out/gradovert-$version-1.$2.rpm ;;
  esac
  [ -f "$file" ] || fail "no $file"
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    case $1 in
    deb) dpkg-deb -x "$file" "$dir" ;;
    rpm) (cd "$dir" && cmake -E tar xf "$file") ;;
    esac
  fi
  echo "$dir/usr/bin/gradovert"
}

# The compile commands of a build (compile_commands.json, which every CMake
# generator writes): each must hold every FLAG given; the object files they
# write, one a line.
compile_outputs() { # BUILD [FLAG...]
  python3 - "$@" <<'PY'
import json, os, shlex, sys
build, flags = sys.argv[1], sys.argv[2:]
try:
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
except OSError as e:
    sys.exit(f"{build}: no compile commands ({e.strerror}): configure it with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON")
if not entries:
    sys.exit(f"{build}: compile_commands.json is empty")
for e in entries:
    words = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    lacking = [f for f in flags if f not in words]
    if lacking:
        sys.exit(f"{build}: {e['file']} is compiled without {' '.join(lacking)}")
    output = e.get("output") or (words[words.index("-o") + 1] if "-o" in words[:-1] else None)
    if not output:
        sys.exit(f"{build}: the compile command of {e['file']} names no output")
    print(os.path.join(e["directory"], output))
PY
}

echo "-- the dynamically linked programs: newest symbol versions (the README: GLIBC_$readme_glibc, GLIBCXX_$readme_glibcxx)"
packages=()
for t in $(targets deb); do packages+=("deb:$t"); done
for t in $(targets rpm); do packages+=("rpm:$t"); done
for pkg in "${packages[@]}"; do
  kind=${pkg%%:*} t=${pkg#*:}
  program=$(package_program "$kind" "$t")
  if [ "$kind" = deb ]; then file=gradovert_${version}_$(target "$t" deb).deb; else file=gradovert-$version-1.$t.rpm; fi
  symbols=$("$(target_tool "$t" objdump)" -T "$program")
  glibc=$(newest GLIBC <<<"$symbols")
  glibcxx=$(newest GLIBCXX <<<"$symbols")
  if [ -z "$glibc" ] || [ -z "$glibcxx" ]; then
    fail "$file: objdump -T finds no GLIBC_ or GLIBCXX_ versions"
  fi
  echo "$file: GLIBC_$glibc, GLIBCXX_$glibcxx"
  at_most "$glibc" "$readme_glibc" || fail "$file needs GLIBC_$glibc, the README says GLIBC_$readme_glibc"
  at_most "$glibcxx" "$readme_glibcxx" || fail "$file needs GLIBCXX_$glibcxx, the README says GLIBCXX_$readme_glibcxx"
  if [ "$kind" = deb ]; then
    # The package's own dependency: the host's from its symbols files, the
    # others from the cross packages' shlibs files.
    libc6=$(dpkg-deb --field "$out/$file" Depends | sed -n 's/.*libc6 (>= \([0-9.]*[0-9]\)).*/\1/p')
    [ -n "$libc6" ] || fail "$file names no libc6 (>= ...)"
    said=$readme_libc6
    [ -n "$(cross_root "$t")" ] || said=$readme_glibc
    echo "$file: Depends: libc6 (>= $libc6)"
    at_most "$libc6" "$said" || fail "$file depends on libc6 (>= $libc6), the README says $said"
  fi
done

# One ARM attribute of an ELF file (readelf -A), or nothing.
arm_attribute() { # FILE TAG
  readelf -A "$1" | sed -n "s/^ *$2: //p"
}
# Debian's armhf is ARMv7 with VFPv3-D16 and no NEON, and the program's own
# code needs no more. A static program also holds the C library's string
# functions for NEON, which it calls only on a processor that has NEON, and
# these mark the whole program VFPv3 with NEON: there the program needs a
# VFP of ARMv7 (VFPv3 or VFPv4) and the build's own object files are held
# to Debian's armhf.
debian_armhf_fp=VFPv3-D16
needs_fp() { # FILE: "Tag_FP_arch" and, if any, "Tag_Advanced_SIMD_arch"
  local fp simd
  fp=$(arm_attribute "$1" Tag_FP_arch)
  simd=$(arm_attribute "$1" Tag_Advanced_SIMD_arch)
  echo "${fp:-no VFP}${simd:+ with $simd}"
}
for t in "${target_names[@]}"; do
  [[ $(target "$t" triple) == arm-* ]] || continue
  echo "-- the $t programs: the ARM architecture (the README: ARM$readme_arm with VFP, as Debian's armhf: $debian_armhf_fp)"
  programs=()
  if target_ships "$t" static; then
    tar -C "$scratch" -xzf "$out/gradovert-$version-$t.tar.gz"
    programs+=("$scratch/gradovert-$version-$t/gradovert")
  fi
  ! target_ships "$t" deb || programs+=("$(package_program deb "$t")")
  for program in "${programs[@]}"; do
    arch=$(arm_attribute "$program" Tag_CPU_arch)
    fp=$(needs_fp "$program")
    echo "${program#"$scratch/"}: Tag_CPU_arch $arch, Tag_FP_arch $fp"
    [ "$arch" = "$readme_arm" ] || fail "${program#"$scratch/"} is built for ARM $arch, the README says ARM$readme_arm"
    if [[ $program == */usr/bin/gradovert ]]; then
      [ "$fp" = "$debian_armhf_fp" ] || fail "${program#"$scratch/"} needs $fp, Debian's armhf is $debian_armhf_fp"
      continue
    fi
    [[ $fp == VFPv[34]* ]] || fail "${program#"$scratch/"} needs $fp, not a VFP of ARMv7"
    objects=$(compile_outputs "$work/b-static-$t")
    while read -r object; do
      fp=$(needs_fp "$object")
      [ "$fp" = "$debian_armhf_fp" ] || fail "b-static-$t: ${object#"$work/"} needs $fp, Debian's armhf is $debian_armhf_fp"
    done <<<"$objects"
    echo "b-static-$t: the program's own $(wc -l <<<"$objects") object files: Tag_FP_arch $debian_armhf_fp"
  done
done

# The targets with compile flags of their own (the 32-bit x86 ones): every
# build has them, and the programs that hold the program's own code alone
# (the .deb's, the zip's) use SSE2.
sse2='(cvtss2sd|cvtsd2ss|addsd|subsd|mulsd|divsd|ucomisd|comisd|cvttsd2si|cvtsi2sd|movsd|movapd|andpd|xorpd|pxor|movq|movdqa|movdqu)'
for t in "${target_names[@]}"; do
  mapfile -t flags < <(target_flags "$t")
  [ ${#flags[@]} -gt 0 ] || continue
  echo "-- the $t programs: ${flags[*]}"
  builds=()
  ! target_ships "$t" static || builds+=("b-static-$t")
  ! target_ships "$t" deb || builds+=("b-deb-$(target "$t" deb)")
  ! target_ships "$t" zip || builds+=("b-$t")
  for build in "${builds[@]}"; do
    count=$(compile_outputs "$work/$build" "${flags[@]}" | wc -l)
    echo "$build: compiled with ${flags[*]} ($count compile commands)"
  done
  programs=()
  ! target_ships "$t" deb || programs+=("$(package_program deb "$t")")
  if target_ships "$t" zip; then
    mkdir -p "$scratch/$t"
    (cd "$scratch/$t" && cmake -E tar xf "$out/gradovert-$version-$t.zip")
    programs+=("$scratch/$t/gradovert-$version-$t/gradovert.exe")
  fi
  [[ " ${flags[*]} " == *" -msse2 "* ]] || continue
  for program in "${programs[@]}"; do
    count=$(objdump -d "$program" | grep -c -E "[[:space:]]${sse2}[[:space:]].*%xmm" || true)
    echo "${program#"$scratch/"}: $count SSE2 instructions"
    [ "$count" -gt 0 ] || fail "${program#"$scratch/"} has no SSE2 instruction"
  done
done
echo "claims: every program needs no more than the README says"
