#!/usr/bin/env bash
# Packaging check: builds the Debian package with CPack, unpacks it into a
# scratch root (dpkg -x, so the system is not touched), checks its metadata,
# its files and its manual page, and runs the unpacked binary end to end.
# Also checks what `cmake --install` lays out.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package: $*" >&2
  exit 1
}

# What a fresh machine may lack.
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v python3 >/dev/null || need+=(python3)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

build=build-ship-deb
root="$build/root"
prefix="$build/prefix"

echo "-- the manual page is clean for groff"
out=$(groff -ww -z -man man/gradovert.1 2>&1)
[ -z "$out" ] || fail "groff warns about man/gradovert.1: $out"

echo "-- build and package"
cmake -S . -B "$build" -DGRADOVERT_TESTS=OFF -DGRADOVERT_WERROR=ON
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/gradovert_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/gradovert_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
dpkg-deb --info "$deb"

echo "-- metadata"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = gradovert ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Version)" ] || fail "no Version"
depends=$(field Depends)
for lib in libc6 libstdc++6; do
  [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib: $depends"
done

echo "-- contents"
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
files=$(cd "$root" && find . -type f | sort)
expected=$'./usr/bin/gradovert\n./usr/share/man/man1/gradovert.1.gz'
[ "$files" = "$expected" ] || fail "unexpected files in the package:"$'\n'"$files"
[ -x "$root/usr/bin/gradovert" ] || fail "usr/bin/gradovert is not executable"

echo "-- the packaged manual page"
page="$root/usr/share/man/man1/gradovert.1.gz"
out=$(gzip -dc "$page" | groff -ww -z -man 2>&1)
[ -z "$out" ] || fail "groff warns about the packaged page: $out"
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" 2>"$build/man.err")
[ ! -s "$build/man.err" ] || fail "man -l complains: $(cat "$build/man.err")"
for section in NOMBRE SINOPSIS DESCRIPCION EJEMPLO "ESTADO DE SALIDA" NOTAS "VEASE TAMBIEN"; do
  grep -q "^$section" <<<"$rendered" || fail "man -l shows no $section section"
done
if LC_ALL=C grep -q '[^[:print:][:space:]]' <<<"$rendered"; then
  fail "the rendered page is not plain ASCII"
fi

echo "-- the unpacked binary, end to end"
python3 tests/e2e/run_cases.py tests/e2e/cases -- "$root/usr/bin/gradovert"

echo "-- cmake --install"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/gradovert" ] || fail "cmake --install put no bin/gradovert"
cmp -s man/gradovert.1 "$prefix/share/man/man1/gradovert.1" ||
  fail "cmake --install put no share/man/man1/gradovert.1"

echo "package: $deb is good"
