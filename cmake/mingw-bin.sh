#!/usr/bin/env bash
# Fills DIR with the MinGW-w64 tools of the POSIX thread variant under the
# plain names that Qt's win32-g++ mkspec uses (i686-w64-mingw32-g++ and so
# on), whichever variant the system's alternatives choose, and prints DIR.
#
# usage: cmake/mingw-bin.sh DIR
set -euo pipefail

dir="$1"
mkdir -p "$dir"
for t in gcc g++; do ln -sf "$(command -v i686-w64-mingw32-$t-posix)" "$dir/i686-w64-mingw32-$t"; done
for t in ar ranlib nm objcopy objdump strip windres ld as dlltool; do
  ln -sf "$(command -v i686-w64-mingw32-$t)" "$dir/i686-w64-mingw32-$t"
done
printf '%s' "$dir"
