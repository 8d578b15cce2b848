#!/usr/bin/env bash
# An integrator's check from an MSVC host generation's zip alone: unpack it
# into an empty folder, put the stand-in QtCore4.dll in a host folder beside
# it, run velmora-fit.exe on that folder (it must fit), build the example
# host with the command that the zip's INTEGRATION.md gives for the stand-in
# toolchain, and run it under Wine against velmora-plcsim on COM1.
#
# usage: tests/msvc/integrator_check.sh ZIP QT4_PREFIX LINUX_TOOLS_BUILD WINE_PREFIX MSC_VER
set -euo pipefail
ZIP="$1" QT="$2" TOOLS="$3" WINE_TEMPLATE="$4" MSC="$5"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WORK="$(mktemp -d "$(dirname "$ZIP")/integrator-check.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
export WINEPREFIX="$WINE_TEMPLATE" WINEDEBUG=-all

unzip -q "$ZIP" -d "$WORK/unpacked"
kit="$(find "$WORK/unpacked" -mindepth 1 -maxdepth 1 -type d)"
mkdir -p "$WORK/host" && cp "$QT/bin/QtCore4.dll" "$WORK/host/"
echo "=== $(basename "$ZIP") unpacked; velmora-fit.exe on a host folder with the stand-in QtCore4.dll"
code=0
out="$(wine "$kit/velmora-fit.exe" "Z:$WORK/host" 2>&1 | sed 's/\r$//')" || code=$?
printf '%s\n' "$out" | sed 's/^/    /'
[ "$code" -eq 0 ] && printf '%s\n' "$out" | grep -q '^FITS' || { echo "FAILED: velmora-fit: exit code $code, no FITS"; exit 1; }

# The command of INTEGRATION.md's section on MSVC hosts, as written there
# (continuation lines joined), with the toolchain of this checkout.
command="$(sed -n '/^cmake\/msvc\/bin\/msvc1500-g++ /,/ -o win32-host\.exe$/p' "$kit/INTEGRATION.md" | sed 's/\\$//' | tr '\n' ' ')"
[ -n "$command" ] || { echo "FAILED: no compile line for the stand-in toolchain in INTEGRATION.md"; exit 1; }
command="${command//cmake\/msvc\/bin\/msvc1500-/$ROOT/cmake/msvc/bin/msvc$MSC-}"
echo "=== building the example host: $command"
(cd "$kit" && QT="$QT" bash -c "$command" 2>"$WORK/build.log") || { cat "$WORK/build.log"; echo "FAILED: the example host did not build"; exit 1; }

mkdir -p "$WORK/run/bin"
cp "$kit/win32-host.exe" "$kit/velmora.dll" "$WORK/host/QtCore4.dll" "$WORK/run/bin/"
"$ROOT/tests/windows/win32_host_e2e.sh" "$WORK/run" "$TOOLS" "$WINE_TEMPLATE" clean
