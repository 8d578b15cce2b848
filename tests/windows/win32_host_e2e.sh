#!/usr/bin/env bash
# The example host (examples/win32-host) end to end under Wine: velmora-plcsim
# serves a pseudo-terminal, the registry maps COM1 to it, and win32-host.exe
# reads every area, writes a value and reads it back, and makes a one-time
# read. Every value that the host holds at the end is compared with the
# simulator's memory dump. With "faults" the simulator drops, corrupts,
# truncates, delays replies past the timeout and sends noise, and still no
# value may be wrong.
#
# Usage: tests/windows/win32_host_e2e.sh WINDOWS_BUILD LINUX_TOOLS_BUILD WINE_PREFIX [clean|faults]
#   WINDOWS_BUILD      the Windows build (Qt 4 or Qt 5): bin/win32-host.exe beside velmora.dll
#   LINUX_TOOLS_BUILD  a 64-bit Linux build with the tools: tools/plcsim/velmora-plcsim
#   WINE_PREFIX        an initialised Wine prefix; each run works on its own copy,
#                      so that runs in parallel do not share COM1 or a Wine server
# Exit codes: 0 passed, 1 failed, 2 usage, 77 skipped (what is missing is said).
#
# What Wine cannot show on a pseudo-terminal: RTS switching
# (EscapeCommFunction(SETRTS) and GetCommModemStatus fail there with error 50).
set -euo pipefail

WIN_BUILD="${1:?usage: win32_host_e2e.sh WINDOWS_BUILD LINUX_TOOLS_BUILD WINE_PREFIX [clean|faults]}"
TOOLS_BUILD="${2:?usage: win32_host_e2e.sh WINDOWS_BUILD LINUX_TOOLS_BUILD WINE_PREFIX [clean|faults]}"
TEMPLATE="${3:?usage: win32_host_e2e.sh WINDOWS_BUILD LINUX_TOOLS_BUILD WINE_PREFIX [clean|faults]}"
MODE="${4:-clean}"
absolute() { (cd "$1" 2>/dev/null && pwd) || printf '%s\n' "$1"; }
WIN_BUILD="$(absolute "$WIN_BUILD")"
TOOLS_BUILD="$(absolute "$TOOLS_BUILD")"
TEMPLATE="$(absolute "$TEMPLATE")"
HOST_EXE="$WIN_BUILD/bin/win32-host.exe"
SIM="$TOOLS_BUILD/tools/plcsim/velmora-plcsim"
COMPARE="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)/compare_dumps.awk"
BAUD=115200
TIMEOUT_MS=300     # the host's reply timeout; late replies are centred on it
HOST_SECONDS=600   # the host gives up after this; only a stuck run takes so long
WAIT_LIMIT_S=120   # for the simulator's line
FAULTS=(--drop 0.02 --corrupt 0.02 --truncate 0.02 --noise 0.02 --late 0.02 --late-ms "$TIMEOUT_MS" --seed 5)

case "$MODE" in clean | faults) ;; *) echo "win32_host_e2e: mode must be clean or faults" >&2; exit 2 ;; esac
skip() { echo "win32_host_e2e: skipped: $*"; exit 77; }
[ -f "$HOST_EXE" ] || skip "$HOST_EXE is not built"
[ -x "$SIM" ] || skip "$SIM is not built (the 64-bit Linux build of the tools; ./run test builds it first)"
command -v wine >/dev/null || skip "wine is not installed"

WORK="$(mktemp -d "$WIN_BUILD/win32-host-e2e.XXXXXX")"
SIM_PID=""
export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1
  if [ "${E2E_KEEP:-0}" = 1 ]; then echo "files kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# The prefix's files are hard links to the template's (Wine only reads
# them); the registry, which this run changes, is a copy.
if [ -f "$TEMPLATE/system.reg" ]; then
  cp -al "$TEMPLATE" "$WINEPREFIX" 2>/dev/null || { rm -rf "$WINEPREFIX"; cp -a "$TEMPLATE" "$WINEPREFIX"; }  # another file system
  for reg in "$WINEPREFIX"/*.reg; do cp --remove-destination "$TEMPLATE/$(basename "$reg")" "$reg"; done
else
  echo "no Wine prefix at $TEMPLATE: making one"
  wineboot -i >"$WORK/wineboot.log" 2>&1 || { cat "$WORK/wineboot.log"; exit 1; }
fi

sim_args=(--link "$WORK/plc" --fill 21 --baud "$BAUD" --dump "$WORK/sim.dump")
host_args=()
if [ "$MODE" = faults ]; then
  sim_args+=("${FAULTS[@]}")
  host_args=(--passes 12)  # more exchanges, more faults
fi
"$SIM" "${sim_args[@]}" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
for ((i = 0; i < WAIT_LIMIT_S * 5; i++)); do
  [ -L "$WORK/plc" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || { cat "$WORK/sim.err"; echo "FAILED: the simulator ended"; exit 1; }
  sleep 0.2
done
[ -L "$WORK/plc" ] || { echo "FAILED: the simulator's line did not appear"; exit 1; }
PTY="$(readlink -f "$WORK/plc")"

# COM1 is the pseudo-terminal once the Wine server has restarted.
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$PTY" /f >"$WORK/reg.log" 2>&1 || { cat "$WORK/reg.log"; exit 1; }
wineserver -w

echo "=== win32-host.exe ($MODE line) on COM1 = $PTY, $(basename "$WIN_BUILD")"
status=0
wine "$HOST_EXE" --port COM1 --baud "$BAUD" --timeout "$TIMEOUT_MS" --seconds "$HOST_SECONDS" \
  --values "Z:$WORK/host.values" "${host_args[@]}" >"$WORK/host.out" 2>"$WORK/host.err" || status=$?
sed 's/\r$//' "$WORK/host.out"
sed 's/\r$//' "$WORK/host.err" >&2

kill -INT "$SIM_PID"
wait "$SIM_PID" || true
SIM_PID=""
echo "simulator: $(grep '^stats ' "$WORK/sim.out" | tail -n 1)"

[ -f "$WORK/host.values" ] || { echo "FAILED: the host wrote no values (exit code $status)"; exit 1; }
result="$(awk -f "$COMPARE" "$WORK/sim.dump" "$WORK/host.values")"
printf '%s\n' "$result"
values="$(printf '%s\n' "$result" | sed -n 's/^VALUES \([0-9]*\) WRONG.*/\1/p')"
wrong="$(printf '%s\n' "$result" | sed -n 's/^VALUES [0-9]* WRONG \([0-9]*\)/\1/p')"
failed=0
[ "$status" -eq 0 ] || { echo "FAILED: win32-host.exe ended with exit code $status"; failed=1; }
[ "${values:-0}" -gt 0 ] || { echo "FAILED: no values compared"; failed=1; }
[ "${wrong:-1}" -eq 0 ] || { echo "FAILED: $wrong values differ from the simulator's memory"; failed=1; }
[ $failed -eq 0 ] && echo "=== passed: $values values, all equal to the simulator's memory"
exit $failed
