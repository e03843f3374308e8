#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage:
# The release files of the current commit, each run before it ships.
#
#   bash .ci/release.sh OUTDIR    builds them into OUTDIR, with SHA256SUMS
#   bash .ci/release.sh --from gradovert-<v>.tar.gz OUTDIR
#                                 the same from a source tarball, without git
#                                 (run it in the unpacked tarball): the same
#                                 SHA256SUMS as the release it came from
#   bash .ci/release.sh --check   builds them twice, from two clones in other
#                                 folders, with another umask, time zone,
#                                 locale (the first one a locale that is not
#                                 installed) and start time, and fails unless
#                                 the two SHA256SUMS are the same (diffoscope
#                                 shows what differs)
#   bash .ci/release.sh --pack-only OUTDIR
#                                 builds and packs them, but runs none: the
#                                 check's second build, whose files must be
#                                 the bytes of the first one's, which ran
# end of usage
#
# With <v> the project version and the targets of .ci/targets.txt (each
# with the files its "ships" column names), OUTDIR gets:
#   gradovert-<v>.tar.gz               the commit's tree (git archive); it is
#                                      unpacked, built and tested without git,
#                                      and every file below is built from it
#   gradovert-<v>-<target>.tar.gz      Linux, static
#   gradovert_<v>_<arch>.deb           Debian, <arch> the target's Debian
#                                      architecture (lintian)
#   gradovert-<v>-1.<target>.rpm       RPM (rpmlint)
#   gradovert-<v>-<target>.zip         Windows
#   gradovert-<v>-web.zip              the web page (wasm32), for any static
#                                      file server
# Each file is unpacked (or its package extracted) into a scratch folder,
# checked (.ci/lib.sh: a package's lintian with its pedantic tags, fields
# and files, every manual page, a zip's files and DLLs; .ci/claims.sh: what
# the programs need against what the README says) and its program runs the
# end-to-end cases there: natively, through the 32-bit x86 loader of the
# cross libraries, under qemu-user or under wine; the web page in headless
# Chromium, against the host's static program in tmux.
# Every time stamp is the commit's (SOURCE_DATE_EPOCH). JOBS=N limits the
# parallel builds (default: every core).
#
# main, at the end, calls one function for each kind of file, in order;
# what they share is in .ci/release-lib.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${JOBS:-$(nproc)}
source .ci/lib.sh
source .ci/targets.sh
source .ci/release-lib.sh

# The two builds of the check, one after the other, each in a clone of its
# own; the second one in a deeper folder, with every setting the release
# must not depend on changed.
check_twice() {
  local commit check first second start locale name
  source .ci/install.sh
  want git git
  want diffoscope diffoscope
  install_wanted --no-install-recommends
  commit=$(git rev-parse HEAD)
  check=$repo/build-release-check
  rm -rf "$check"
  mkdir -p "$check"
  git clone -q --no-checkout "$repo" "$check/one/gradovert"
  git clone -q --no-checkout "$repo" "$check/second/a/deeper/place/src"
  first=$check/one/gradovert
  second="$check/second/a/deeper/place/src"
  git -C "$first" checkout -q --detach "$commit"
  git -C "$second" checkout -q --detach "$commit"
  start=$(date +%s)
  # The first build runs every check, in a locale that the machine lacks
  # (a builder's shell may well set one): nothing may depend on it.
  locale=$(uninstalled_locale)
  echo "== release check: first build (umask 022, UTC, LC_ALL=$locale, not installed)"
  (umask 022 && TZ=UTC LC_ALL=$locale bash "$first/.ci/release.sh" "$check/out-one") >"$check/one.log" 2>&1 ||
    { tail -n 60 "$check/one.log"; fail "the first build failed (log: $check/one.log)"; }
  echo "first build: $(($(date +%s) - start)) s"
  # The second build only has to give the same bytes: whatever runs the
  # first build's files, and the source's own tests, would prove nothing
  # more of files that are the same.
  echo "== release check: second build (umask 077, UTC-10, C, another folder, later; packs only)"
  (umask 077 && TZ=Pacific/Honolulu LC_ALL=C LANG=C bash "$second/.ci/release.sh" --pack-only "$check/out-two") \
    >"$check/two.log" 2>&1 ||
    { tail -n 60 "$check/two.log"; fail "the second build failed (log: $check/two.log)"; }
  echo "both builds: $(($(date +%s) - start)) s"
  if cmp -s "$check/out-one/SHA256SUMS" "$check/out-two/SHA256SUMS"; then
    cat "$check/out-one/SHA256SUMS"
    echo "release check: the two builds are the same, file for file"
    rm -rf "$check"
    exit 0
  fi
  diff "$check/out-one/SHA256SUMS" "$check/out-two/SHA256SUMS" || true
  while read -r _ name; do
    if ! cmp -s "$check/out-one/$name" "$check/out-two/$name"; then
      echo "== $name differs:"
      diffoscope --text - --max-text-report-size 200000 "$check/out-one/$name" "$check/out-two/$name" || true
    fi
  done <"$check/out-one/SHA256SUMS"
  fail "the two builds differ (they are kept in $check)"
}

# What a fresh machine may lack. wine32 comes from the i386 architecture.
install_needs() {
  source .ci/install.sh
  want cmake cmake
  want g++ g++
  [ -n "$from" ] || want git git
  want python3 python3
  want libfast-float-dev /usr/include/fast_float/fast_float.h
  want libgtest-dev /usr/include/gtest/gtest.h
  want dpkg-dev dpkg-shlibdeps
  want lintian lintian
  want rpm rpmbuild
  want rpmlint rpmlint
  want groff-base groff
  want man-db man
  want_cross_toolchains
  want_web_page
  want_web_app
  if ! dpkg -s wine32:i386 >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      dpkg --add-architecture i386
    fi
    want wine32:i386
  fi
  install_wanted --no-install-recommends
}

# The commit and its time, from git or from the source tarball given.
# git archive gives every entry the commit's time, and names the commit in
# the tarball's global header.
find_commit() {
  if [ -z "$from" ]; then
    commit=$(git rev-parse HEAD)
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
      echo "release: the tree has uncommitted changes: they are not in the release"
    fi
  else
    read -r commit SOURCE_DATE_EPOCH < <(python3 -c 'import sys, tarfile
t = tarfile.open(sys.argv[1])
print(t.pax_headers.get("comment", "unknown"), int(t.next().mtime))' "$from")
  fi
  export SOURCE_DATE_EPOCH
}

# gradovert-<v>.tar.gz, unpacked into $src: everything else is built from
# it. The web page's terminal and its test's browser driver come from the
# lock file.
release_source() {
  local source_tgz=$out/gradovert-$version.tar.gz
  step "the source: gradovert-$version.tar.gz"
  if [ -z "$from" ]; then
    git archive --format=tar --prefix="gradovert-$version/" "$commit" | gzip -9n >"$source_tgz"
  else
    cp "$from" "$source_tgz"
  fi
  tar -C "$work" -xzf "$source_tgz"
  src=$work/gradovert-$version
  [ -d "$src" ] || fail "the source tarball has no folder gradovert-$version"
  [ ! -e "$src/.git" ] || fail "the source tarball holds .git"
  check_versions "$src"
  check_readme_targets "$src/README.md" "$version"
  release_date=$(release_date "$src")
  mkdir -p "$cases"
  cp -r "$src/tests/e2e/cases/." "$cases"
  cp "$src/tests/e2e/run_cases.py" "$work/run_cases.py"
  (cd "$src/web" && npm ci --no-audit --no-fund --loglevel=error) >"$work/npm-ci.log" 2>&1 ||
    { cat "$work/npm-ci.log"; fail "npm ci failed in the source's web/"; }
}

# Every build, side by side (a few jobs each, all at once): the source's
# own tests, then one for each kind of file of each target (an RPM is
# packed from the .deb's build). Wine's first start in a new prefix mostly
# waits, so the prefixes are made while the builds run: one of its own for
# each Windows program, of the program's own architecture.
declare -A wine_boot=()
end_wine() {
  local w
  for w in "${!wine_boot[@]}"; do
    end_wine_prefix "$work/wine-$w"
  done
}
build_all() {
  local t what
  build_jobs=$(((jobs + 3) / 4))
  what="$(targets static | wc -l) static Linux, $(targets deb | wc -l) dynamic Linux, $(targets zip | wc -l) Windows, the web page"
  if [ "$run" = yes ]; then
    step "build: the source's own tests, $what"
    start_build source-test -DGRADOVERT_TESTS=ON
  else
    step "build: $what"
  fi
  for t in $(targets static); do
    # shellcheck disable=SC2046 # no toolchain: no argument
    start_build "static-$t" $(toolchain_args "$t") -DGRADOVERT_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-static
  done
  for t in $(targets deb); do
    # shellcheck disable=SC2046 # no toolchain: no argument
    start_build "deb-$(target "$t" deb)" $(toolchain_args "$t") -DGRADOVERT_TESTS=OFF
  done
  for t in $(targets zip); do
    start_build "$t" "$(toolchain_args "$t")" -DGRADOVERT_TESTS=OFF
  done
  for t in $(targets web); do
    start_build "$t" "$(toolchain_args "$t")" -DGRADOVERT_TESTS=OFF -DGRADOVERT_WEB_PAGE=ON
  done
  trap end_wine EXIT
  if [ "$run" = yes ]; then
    for t in $(targets zip); do
      start_wine_prefix "$work/wine-$t" "$t"
      wine_boot[$t]=$wine_boot_pid
    done
  fi
  wait_builds
}

# The source tarball's own tests, and what cmake --install lays out.
test_source() {
  local prefix installed
  step "the source tarball, unpacked: its tests (but the scans of every argument)"
  ctest --test-dir "$work/b-source-test" -j"$jobs" --no-tests=error -LE exhaustive >"$work/source-test.log" 2>&1 ||
    { cat "$work/source-test.log"; fail "the source tarball's tests fail"; }
  grep -E 'tests passed' "$work/source-test.log"
  step "the source tarball, unpacked: what cmake --install lays out"
  prefix=$work/install-prefix
  cmake --install "$work/b-source-test" --prefix "$prefix" >/dev/null
  installed=$(cd "$prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  [ "$installed" = "./bin/gradovert ./share/doc/gradovert/changelog.gz ./share/doc/gradovert/copyright ./share/man/man1/gradovert.1 " ] ||
    fail "cmake --install lays out $installed"
  check_man_page "$prefix/share/man/man1/gradovert.1" "$version" "$release_date"
  echo "cmake --install: $installed"
}

# gradovert-<v>-<target>.tar.gz: the static program, stripped, with its
# manual, licence, README and NEWS; run natively or under qemu-user.
release_static() {
  local t name stage scratch files f emulator
  step "Linux, static: gradovert-$version-<target>.tar.gz"
  for t in $(targets static); do
    name=gradovert-$version-$t
    stage=$work/stage-$t/$name
    mkdir -p "$stage"
    "$(target_tool "$t" strip)" --strip-all --remove-section=.comment -o "$stage/gradovert" "$work/b-static-$t/gradovert"
    cp "$work/b-static-$t/man/gradovert.1" "$src/LICENSE" "$src/README.md" "$src/NEWS" "$stage/"
    chmod 0755 "$stage/gradovert"
    chmod 0644 "$stage"/{gradovert.1,LICENSE,README.md,NEWS}
    pack_tgz "$work/stage-$t" "$name" "$out/$name.tar.gz"
    scratch=$work/run-$t
    mkdir -p "$scratch"
    tar -C "$scratch" -xzf "$out/$name.tar.gz"
    files=$(files_in "$scratch")
    [ "$files" = "./$name/LICENSE ./$name/NEWS ./$name/README.md ./$name/gradovert ./$name/gradovert.1 " ] ||
      fail "$name.tar.gz holds $files"
    if readelf -l "$scratch/$name/gradovert" | grep -q INTERP; then
      fail "$name: the program is not statically linked"
    fi
    if [ "$run" = yes ]; then
      for f in LICENSE NEWS README.md; do
        cmp -s "$src/$f" "$scratch/$name/$f" || fail "$name.tar.gz: $f is not the source's"
      done
      check_man_page "$scratch/$name/gradovert.1" "$version" "$release_date"
    fi
    emulator=$(target "$t" emulator)
    if [ "$emulator" != - ]; then
      run_cases "$t-static" "$emulator" "$scratch/$name/gradovert"
    else
      run_cases "$t-static" "$scratch/$name/gradovert"
    fi
  done
}

# gradovert_<v>_<arch>.deb: CPack's package with dpkg-shlibdeps'
# dependencies for its architecture; lintian and check_deb; its program run
# with the cross libraries.
release_debs() {
  local t a b deps deb scratch runner
  step "Debian: gradovert_${version}_<arch>.deb"
  for t in $(targets deb); do
    a=$(target "$t" deb)
    b=$work/b-deb-$a
    deps=$(deb_depends "$t" "$b/gradovert")
    echo "$a: Depends: $deps"
    (cd "$b" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF -D "CPACK_DEBIAN_PACKAGE_DEPENDS=$deps" \
      -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE="$a") >"$work/cpack-deb-$a.log" 2>&1 ||
      { cat "$work/cpack-deb-$a.log"; fail "cpack -G DEB failed for $a"; }
    deb=gradovert_${version}_$a.deb
    [ -f "$b/$deb" ] || fail "cpack made no $deb: $(ls "$b"/*.deb 2>/dev/null)"
    cp "$b/$deb" "$out/"
    [ "$(dpkg-deb --field "$out/$deb" Architecture)" = "$a" ] || fail "$deb is not for $a"
    if [ "$run" = yes ]; then
      lib_run check_deb "$out/$deb" "$a" "$src" >"$work/check-deb-$a.log" 2>&1 ||
        { cat "$work/check-deb-$a.log"; fail "$deb fails its check"; }
      tail -n 1 "$work/check-deb-$a.log"
    fi
    scratch=$work/run-deb-$a
    dpkg-deb -x "$out/$deb" "$scratch"
    mapfile -t runner < <(dynamic_runner "$t" "$scratch/usr/bin/gradovert")
    run_cases "$a-deb" "${runner[@]}" "$scratch/usr/bin/gradovert"
  done
}

# gradovert-<v>-1.<target>.rpm: CPack's package, from the .deb's build;
# rpmlint; its program run with the cross libraries.
release_rpms() {
  local r b rpm scratch files runner
  step "RPM: gradovert-$version-1.<arch>.rpm"
  for r in $(targets rpm); do
    b=$work/b-deb-$(target "$r" deb)
    (cd "$b" && cpack -G RPM) >"$work/cpack-rpm-$r.log" 2>&1 ||
      { cat "$work/cpack-rpm-$r.log"; fail "cpack -G RPM failed for $r"; }
    rpm=gradovert-$version-1.$r.rpm
    [ -f "$b/$rpm" ] || fail "cpack made no $rpm: $(ls "$b"/*.rpm 2>/dev/null)"
    cp "$b/$rpm" "$out/"
    if [ "$run" = yes ]; then
      rpmlint -c "$src/.ci/rpmlint.toml" "$out/$rpm" >"$work/rpmlint-$r.log" 2>&1 ||
        { cat "$work/rpmlint-$r.log"; fail "rpmlint: $rpm"; }
      echo "$r: rpmlint $(tail -n 1 "$work/rpmlint-$r.log")"
    fi
    scratch=$work/run-rpm-$r
    mkdir -p "$scratch"
    (cd "$scratch" && cmake -E tar xf "$out/$rpm")
    files=$(files_in "$scratch")
    [ "$files" = "./usr/bin/gradovert ./usr/share/doc/gradovert/changelog.gz ./usr/share/doc/gradovert/copyright ./usr/share/man/man1/gradovert.1.gz " ] ||
      fail "$rpm holds $files"
    [ "$run" = no ] || check_man_page "$scratch/usr/share/man/man1/gradovert.1.gz" "$version" "$release_date"
    mapfile -t runner < <(dynamic_runner "$r" "$scratch/usr/bin/gradovert")
    run_cases "$r-rpm" "${runner[@]}" "$scratch/usr/bin/gradovert"
  done
}

# gradovert-<v>-<target>.zip: CPack's zip; check_windows_zip; the program
# under wine, in the prefix made for it, with CR LF line ends.
release_zips() {
  local w b zip scratch name
  step "Windows: $(targets zip | sed "s/.*/gradovert-$version-&.zip/" | paste -sd' ')"
  for w in $(targets zip); do
    b=$work/b-$w
    # A zip keeps each file's time twice: in UTC, and as a DOS time in the
    # local time zone, here UTC.
    (cd "$b" && TZ=UTC cpack -G ZIP) >"$work/cpack-$w.log" 2>&1 ||
      { cat "$work/cpack-$w.log"; fail "cpack -G ZIP failed for $w"; }
    zip=gradovert-$version-$w.zip
    [ -f "$b/$zip" ] || fail "cpack made no $zip: $(ls "$b"/*.zip 2>/dev/null)"
    cp "$b/$zip" "$out/"
    scratch=$work/run-$w
    mkdir -p "$scratch"
    (cd "$scratch" && cmake -E tar xf "$out/$zip")
    name=gradovert-$version-$w
    [ "$run" = yes ] || continue
    check_windows_zip "$out/$zip" "$src"
    wait "${wine_boot[$w]}" || { cat "$work/wine-$w.log"; fail "wine did not start in a $w prefix"; }
    (
      # shellcheck disable=SC2031 # set here, for this program's runs
      export WINEPREFIX=$work/wine-$w WINEARCH=$w
      # wine sometimes fails to start a program at all (no output, a failing
      # status): such a case is run once more.
      run_cases "$w" --crlf --retry-silent wine "$scratch/$name/gradovert.exe"
      wineserver -k 2>/dev/null || true
    )
  done
}

# gradovert-<v>-web.zip: the build's web/ folder, exactly the files that
# web/page_files.txt lists, naming no folder of this machine; in headless
# Chromium against the release's own static program of this machine in tmux.
release_web() {
  local name stage scratch page files want_files f host native
  name=gradovert-$version-web
  step "the web page: $name.zip"
  stage=$work/stage-web/$name
  mkdir -p "$stage"
  cp -r "$work/b-web/web/." "$stage"
  pack_zip "$work/stage-web" "$name" "$out/$name.zip"
  scratch=$work/run-web
  mkdir -p "$scratch"
  (cd "$scratch" && cmake -E tar xf "$out/$name.zip")
  page=$scratch/$name
  files=$(files_in "$scratch")
  want_files=
  for f in $(cmake -P "$src/web/page_files.cmake"); do
    want_files+="./$name/$f "
  done
  [ "$files" = "$want_files" ] || fail "$name.zip holds $files"
  # No folder of this machine in the page (a build path would make the zip
  # depend on where it was built).
  if grep -r -l -F -e "$repo" -e "${HOME:-$repo}/" "$page"; then
    fail "$name.zip names a folder of the build machine"
  fi
  [ "$run" = yes ] || return 0
  # In headless Chromium against the release's own static program of this
  # machine in tmux: a
  # few end-to-end cases typed key by key (both conversions, Ctrl-D in a read),
  # a paste of several answers, a million-digit paste and a restart in the
  # middle of a read. The whole browser test (every case, every editing key)
  # runs in CI on the build folder's page; here it would take two minutes.
  host=$(host_target)
  native=$work/run-$host/gradovert-$version-$host/gradovert
  node "$src/tests/web/page_test.mjs" --page "$page" --native "$native" \
    --cases "$cases" --results "$work/web-test-results" \
    --only case_both_ways_then_no --only case_end_at_temperature --only paste_of_several_answers \
    --only million_digit_paste --only restart_in_the_middle_of_a_read >"$work/web-test.log" 2>&1 ||
    { cat "$work/web-test.log"; fail "$name: the page fails in the browser"; }
  echo "web: $(grep -E 'passed, [0-9]+ failed' "$work/web-test.log") in Chromium (screenshots in $work/web-test-results)"
  # As an app: loaded once, the server stopped, reloaded, and a conversion.
  node "$src/tests/web/app_test.mjs" --page "$page" --results "$work/web-test-results" \
    --only offline_reload >"$work/web-app-test.log" 2>&1 ||
    { cat "$work/web-app-test.log"; fail "$name: the page fails offline"; }
  echo "web: $(grep -E 'passed, [0-9]+ failed' "$work/web-app-test.log") as an app in Chromium (offline reload)"
}

write_sums() {
  step "SHA256SUMS"
  (cd "$out" && find . -maxdepth 1 -type f -name 'gradovert[-_]*' -printf '%f\n' | LC_ALL=C sort |
    xargs sha256sum >SHA256SUMS && sha256sum -c --quiet SHA256SUMS)
  (cd "$out" && stat -c '%8s  %n' gradovert[-_]* SHA256SUMS)
  echo "release: $out has the $(($(wc -l <"$out/SHA256SUMS"))) files of gradovert $version ($SECONDS s)"
}

main() {
  [ $# -ge 1 ] || usage_exit "$0"
  if [ "$1" = "--check" ]; then
    [ $# -eq 1 ] || usage_exit "$0"
    check_twice
  fi
  # run=no: build and pack, but neither test the source nor run, lint or
  # browse the files.
  run=yes
  if [ "$1" = "--pack-only" ]; then
    run=no
    shift
  fi
  from=
  if [ "${1:-}" = "--from" ]; then
    [ $# -eq 3 ] || usage_exit "$0"
    [ -f "$2" ] || fail "no source tarball $2"
    from=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
    shift 2
  fi
  [ $# -eq 1 ] || usage_exit "$0"
  out=$1
  [[ $out != -* ]] || usage_exit "$0"

  install_needs
  # Files and folders made here have the same modes whoever runs this.
  umask 022
  version=$(project_version)
  find_commit
  step "release $version of $commit (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  [ -z "$from" ] || [ "$(dirname "$from")" != "$out" ] || fail "the source tarball must not be in OUTDIR"
  rm -f "$out"/gradovert[-_]* "$out/SHA256SUMS"
  work=$repo/build-release
  rm -rf "$work"
  mkdir -p "$work"
  cases=$work/cases

  release_source
  build_all
  [ "$run" = no ] || test_source
  release_static
  release_debs
  release_rpms
  release_zips
  if [ "$run" = yes ]; then
    step "what the programs need, against the README"
    bash "$src/.ci/claims.sh" "$out" "$src" "$work"
  fi
  release_web
  write_sums
}

main "$@"
