#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The bash completions of zad2vorne and zad2vorne-plot, called as bash calls them:
#   bash completion_test.sh SOURCE_DIR
set -u
source "$1/completion/zad2vorne"
source "$1/completion/zad2vorne-plot"
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir "net work" nothing
touch limits.txt
cp "$1/examples/expected/hs_ZAD_v1.VORNE" "net work/"

failures=0
# expect FUNCTION 'EXPECTED, one per line' WORD...: the completions of the last word
expect() {
  local function=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  if [[ $got != "$(printf '%s\n' "$expected" | sort)" ]]; then
    echo "FAIL: $*: got [$got], expected [$expected]"
    failures=$((failures + 1))
  fi
}

expect _zad2vorne '--check' zad2vorne --ch
expect _zad2vorne $'--directory' zad2vorne --di
expect _zad2vorne $'--check\n--strict\n--limits\n--directory\n--help\n--version' zad2vorne --
expect _zad2vorne 'net work' zad2vorne -C ne
expect _zad2vorne $'net work\nnothing' zad2vorne --check --directory n
expect _zad2vorne $'net work\nnothing' zad2vorne --directory = n
expect _zad2vorne $'net work\nnothing' zad2vorne --directory =
expect _zad2vorne 'limits.txt' zad2vorne --check --limits l
expect _zad2vorne 'limits.txt' zad2vorne --check --limits = li
expect _zad2vorne_plot $'--directory\n--dpi' zad2vorne-plot --d
expect _zad2vorne_plot $'png\npdf' zad2vorne-plot -f p
expect _zad2vorne_plot 'net work' zad2vorne-plot -C "net work" -o ne
expect _zad2vorne_plot 'nothing' zad2vorne-plot --output no
expect _zad2vorne_plot $'CSI06\nCSI09' zad2vorne-plot -C "net work" -s CSI
expect _zad2vorne_plot $'CSI06\nCSI09\nBUOY42040\nGI01' zad2vorne-plot --directory "net work" --station ''
expect _zad2vorne_plot '' zad2vorne-plot -s CSI
expect _zad2vorne_plot '' zad2vorne-plot --dpi 1
if ((failures)); then exit 1; fi
echo "all completions as expected"
