#!/usr/bin/env bash
# velmora.dll's version resource read back under Wine (version_info.exe) and
# compared with the build: version, Qt, compiler and _MSC_VER.
#
# usage: tests/msvc/version_check.sh VERSION_INFO_EXE VELMORA_DLL VERSION QT_VERSION MSC_VER
set -euo pipefail
EXE="$1" DLL="$2" VERSION="$3" QT="$4" MSC="$5"
out="$(wine "$EXE" "Z:$DLL" | sed 's/\r$//')"
printf '%s\n' "$out" | sed 's/^/    /'
FAILED=0
expect() { printf '%s\n' "$out" | grep -qxE -- "$1" || { echo "FAILED: no line like $1"; FAILED=1; }; }
IFS=. read -r major minor patch <<<"$VERSION"
expect "fixed=$major\\.$minor\\.$patch\\.0 type=2"
expect "FileVersion=$VERSION"
expect "ProductVersion=$VERSION"
expect "OriginalFilename=velmora\\.dll"
expect "QtVersion=$QT"
expect "Compiler=.*MSVC.*_MSC_VER $MSC.*"
expect "FileDescription=.*Qt $QT.*_MSC_VER $MSC.*"
[ $FAILED -eq 0 ] && echo "=== passed: the version resource names $VERSION, Qt $QT and _MSC_VER $MSC"
exit $FAILED
