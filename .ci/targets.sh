# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the CI scripts: the table of targets, .ci/targets.txt (its
# header says what each column is). Each function fails (exit 1, with the
# script's own name before the message) rather than return an error.
#
#   targets [KIND]              every target's name, or those that ship KIND
#                               (static, deb, rpm, zip, web), in the table's order
#   target NAME COLUMN          one column of a target's line
#   target_flags NAME           its flags column as words (none for "-")
#   cross_targets               the Linux and Windows targets built with a
#                               cross compiler (a toolchain file)
#   cross_root NAME             /usr/TRIPLE when the target is not the host's
#   host_target                 the target whose triple is the host's
#   dynamic_runner NAME PROGRAM the command that runs a dynamically linked
#                               PROGRAM of the target here (its words, one a line)
#   check_readme_targets README the README's "Get it" table names exactly the
#                               release files of the table

targets_fail() {
  echo "$(basename "$0" .sh): $*" >&2
  exit 1
}

targets_file=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/targets.txt
declare -gA target_table=()
target_names=()
target_columns=()

# The columns are named by the header's last line ("# name triple ...").
targets_read() {
  local line fields i
  while IFS= read -r line; do
    case $line in
    "# name "*) read -r -a target_columns <<<"${line#\# }" ;;
    "#"* | "") ;;
    *)
      read -r -a fields <<<"$line"
      [ ${#target_columns[@]} -gt 0 ] || targets_fail "$targets_file: a target before the line naming the columns"
      [ ${#fields[@]} -eq ${#target_columns[@]} ] ||
        targets_fail "$targets_file: ${#fields[@]} columns, not ${#target_columns[@]}, in: $line"
      [ -z "${target_table[${fields[0]}:name]+set}" ] || targets_fail "$targets_file: ${fields[0]} twice"
      for i in "${!target_columns[@]}"; do
        target_table[${fields[0]}:${target_columns[$i]}]=${fields[$i]}
      done
      target_names+=("${fields[0]}")
      ;;
    esac
  done <"$targets_file"
  [ ${#target_names[@]} -gt 0 ] || targets_fail "$targets_file names no target"
}
targets_read

target() { # NAME COLUMN
  [ -n "${target_table[$1:$2]+set}" ] || targets_fail "$targets_file has no column $2 for a target $1"
  echo "${target_table[$1:$2]}"
}

# Whether the release ships files of KIND for the target.
target_ships() { # NAME KIND
  [[ ,$(target "$1" ships), == *",$2,"* ]]
}

targets() { # [KIND]
  local name
  for name in "${target_names[@]}"; do
    [[ -z ${1:-} ]] || target_ships "$name" "$1" && echo "$name"
  done
  return 0
}

target_flags() { # NAME
  local flags
  flags=$(target "$1" flags)
  [ "$flags" = - ] || tr ',' '\n' <<<"$flags"
}

cross_targets() {
  local name
  for name in "${target_names[@]}"; do
    [ "${target_table[$name:toolchain]}" != - ] || continue
    case ${target_table[$name:triple]} in
    *-linux-* | *-mingw32) echo "$name" ;;
    esac
  done
}

# The cross libraries of a target whose triple is not the host's.
cross_root() { # NAME
  local triple
  triple=$(target "$1" triple)
  [ "$triple" = "$(gcc -dumpmachine)" ] || echo "/usr/$triple"
}

# A target's binutils' TOOL (strip, objdump): the host's, or its triple's.
target_tool() { # NAME TOOL
  if [ -n "$(cross_root "$1")" ]; then echo "$(target "$1" triple)-$2"; else echo "$2"; fi
}

host_target() {
  local name host
  host=$(gcc -dumpmachine)
  for name in "${target_names[@]}"; do
    [ "${target_table[$name:triple]}" != "$host" ] || { echo "$name"; return 0; }
  done
  targets_fail "$targets_file has no target of this machine's triple, $host"
}

# A dynamically linked program of another triple runs with its cross
# libraries: under qemu-user with them as its root, or on this processor
# through their own loader (the program's interpreter, in the cross root).
dynamic_runner() { # NAME PROGRAM
  local emulator root interpreter
  emulator=$(target "$1" emulator)
  root=$(cross_root "$1")
  if [ -z "$root" ]; then
    [ "$emulator" = - ] || printf '%s\n' "$emulator"
  elif [[ $emulator == qemu-* ]]; then
    printf '%s\n' "$emulator" -L "$root"
  elif [ "$emulator" = - ]; then
    interpreter=$(readelf -l "$2" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
    [ -n "$interpreter" ] || targets_fail "$2 names no program interpreter"
    printf '%s\n' "$root$interpreter" --library-path "$root/lib"
  else
    targets_fail "$1: no way to run a dynamically linked program under $emulator"
  fi
}

# The release files that the README's "Get it" table offers for each
# system, against the table of targets: each row's list in parentheses (or,
# for Windows, its zips) names exactly the targets that ship that kind of
# file, in the table's order, and every file the table names is one of the
# release's.
check_readme_targets() { # README VERSION
  local readme=$1 version=$2 rows row kind want said file names=() name
  rows=$(sed -n '/^## Get it/,/^## /{/^| /p}' "$readme")
  [ -n "$rows" ] || targets_fail "$readme has no table under \"## Get it\""
  for name in "${target_names[@]}"; do
    for kind in static deb rpm zip web; do
      target_ships "$name" "$kind" || continue
      case $kind in
      static) names+=("gradovert-$version-$name.tar.gz") ;;
      deb) names+=("gradovert_${version}_${target_table[$name:deb]}.deb") ;;
      rpm) names+=("gradovert-$version-1.$name.rpm") ;;
      zip | web) names+=("gradovert-$version-$name.zip") ;;
      esac
    done
  done
  names+=("gradovert-$version.tar.gz")
  while read -r file; do
    printf '%s\n' "${names[@]}" | grep -qxF "$file" || targets_fail "$readme offers $file, which the release has not"
  done < <(grep -o -E 'gradovert[-_][A-Za-z0-9._-]*\.(deb|rpm|tar\.gz|zip)' <<<"$rows" | sort -u)
  for kind in static deb rpm zip web; do
    # shellcheck disable=SC2016 # the backquotes of Markdown
    case $kind in
    static) row=$(grep -E '`gradovert-[0-9.]+-[a-z0-9_]+\.tar\.gz`' <<<"$rows") ;;
    deb) row=$(grep -F '.deb`' <<<"$rows") ;;
    rpm) row=$(grep -F '.rpm`' <<<"$rows") ;;
    zip) row=$(grep -E 'win[A-Za-z0-9]+\.zip' <<<"$rows") ;;
    web) row=$(grep -F -- '-web.zip`' <<<"$rows") ;;
    esac
    want=
    for name in $(targets "$kind"); do
      case $kind in
      deb) want+="${want:+, }${target_table[$name:deb]}" ;;
      *) want+="${want:+, }$name" ;;
      esac
    done
    [ "$(wc -l <<<"$row")" -le 1 ] || targets_fail "$readme offers $kind files in more than one row"
    if [ -z "$want" ]; then
      [ -z "$row" ] || targets_fail "$readme offers $kind files, which no target ships"
      continue
    fi
    [ -n "$row" ] || targets_fail "$readme offers no $kind files, which the release ships for ($want)"
    case $kind in
    zip) said=$(grep -o -E 'win[A-Za-z0-9]+\.zip' <<<"$row" | sed 's/\.zip$//' | paste -sd, | sed 's/,/, /g') ;;
    web) said=web ;;
    *) said=$(cut -d'|' -f2 <<<"$row" | sed -n 's/.*(\([^()]*\)) *$/\1/p') ;;
    esac
    [ "$said" = "$want" ] || targets_fail "$readme offers $kind files for ($said), the release ships them for ($want)"
  done
  echo "the README's release files: the targets of .ci/targets.txt"
}
