#!/usr/bin/env bash
# windres's command line (as qmake's MinGW generator writes it) on llvm-rc:
# the script preprocessed as the MSVC-ABI compiler sees it, then compiled to
# a .res file, which lld-link takes as an input like an object.
#
# usage: windres.sh SDK INCLUDE_DIR [-i] IN.rc [-o] OUT [--include-dir=DIR | -IDIR | -DNAME[=VALUE]]...
set -euo pipefail
SDK="$1" OWN_INCLUDE="$2"
shift 2
input="" output="" pp_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -i) input="$2"; shift ;;
    -o) output="$2"; shift ;;
    --include-dir=*) pp_args+=("-I${1#--include-dir=}") ;;
    --include-dir) pp_args+=("-I$2"); shift ;;
    -I* | -D* | -U*) pp_args+=("$1") ;;
    -O* | --output-format=* | --input-format=*) ;;
    *) if [ -z "$input" ]; then input="$1"; elif [ -z "$output" ]; then output="$1"; fi ;;
  esac
  shift
done
[ -n "$input" ] && [ -n "$output" ] || { echo "windres.sh: no input or output" >&2; exit 2; }
pp="$output.rc.pp"
clang --target=i686-pc-windows-msvc -E -x c -P -nostdinc -DRC_INVOKED -D_WIN32 \
  -isystem "$OWN_INCLUDE" -isystem "$SDK/wine-include/msvcrt" -isystem "$SDK/wine-include/windows" \
  -I "$(dirname "$input")" "${pp_args[@]}" "$input" -o "$pp"
llvm-rc -no-preprocess /fo "$output" "$pp"
rm -f "$pp"
