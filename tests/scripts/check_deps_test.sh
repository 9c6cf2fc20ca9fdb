#!/usr/bin/env bash
# scripts/check-deps on small source trees: each case writes a folder table and a few files, and
# says whether the check must pass and which line it must print.
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED_STATUS EXPECTED_LINE DEPS [FILE CONTENT]...
case_() {
  local name=$1 want_status=$2 want_line=$3 deps=$4
  shift 4
  local tree="$work/$name"
  mkdir -p "$tree/scripts" "$tree/src"
  cp "$check" "$tree/scripts/check-deps"
  printf '%s\n' "$deps" >"$tree/src/DEPS"
  while [ $# -ge 2 ]; do
    mkdir -p "$(dirname "$tree/src/$1")"
    printf '%s\n' "$2" >"$tree/src/$1"
    shift 2
  done
  local out status
  out=$(bash "$tree/scripts/check-deps" 2>&1)
  status=$?
  if [ "$status" != "$want_status" ]; then
    echo "FAIL $name: status $status, expected $want_status; output:"; echo "$out"; failures=$((failures + 1)); return
  fi
  if [ -n "$want_line" ] && ! grep -qxF -- "$want_line" <<<"$out"; then
    echo "FAIL $name: no line '$want_line' in:"; echo "$out"; failures=$((failures + 1)); return
  fi
  if [ -z "$want_line" ] && [ -n "$out" ]; then
    echo "FAIL $name: expected silence, got:"; echo "$out"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

layered='base: -
mid: base
top: base mid'

case_ layered_tree_passes 0 "" "$layered" \
  base/a.h '#pragma once' \
  mid/b.h '#include "base/a.h"' \
  top/c.cpp '#include "mid/b.h"'

case_ two_folders_that_include_each_other 1 "src/DEPS: include cycle: a -> b -> a" 'a: b
b: a'

case_ a_cycle_through_a_third_folder 1 "src/DEPS: include cycle: mid -> top -> mid" 'base: -
mid: base top
top: base mid'

case_ a_folder_that_lists_itself_is_no_cycle 0 "" 'base: base
top: base'

case_ an_include_the_table_does_not_allow 1 "src/base/a.h:1: base may not include top/c.h (top)" "$layered" \
  base/a.h '#include "top/c.h"' \
  top/c.h '#pragma once'

case_ windows_header_in_portable_code 1 "src/mid/b.cpp:2: portable code may not include <windows.h>" "$layered" \
  mid/b.cpp '// portable
#include <windows.h>'

[ $failures -eq 0 ]
