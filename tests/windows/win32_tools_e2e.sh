#!/usr/bin/env bash
# The Windows tools end to end under Wine, on COM1 mapped to a pseudo-terminal,
# against the Linux tools on the other end, on a faulty line:
#   plcsim  velmora-plcsim.exe serves COM1, one end of a pseudo-terminal pair
#           (socat); the Linux velmora-host reads every area from the other end.
#   host    velmora-host.exe (with the Qt 5 velmora.dll beside it) reads every
#           area from the Linux velmora-plcsim on COM1 and makes a report.
# The simulator drops, corrupts, truncates, delays past the timeout and sends
# noise; its memory changes only by one write of the host's. Every value that
# the host holds at the end is compared with the simulator's memory dump: none
# may be wrong, faults must have been injected, every read cycle must have
# ended and the written words must be in the memory. Each Windows program is
# also tried where it must refuse: the simulator without --port, the host on a
# COM port that is not there.
#
# Usage: tests/windows/win32_tools_e2e.sh WINDOWS_TOOLS LINUX_TOOLS_BUILD WINE_PREFIX plcsim|host
#   WINDOWS_TOOLS        a folder with velmora-host.exe, velmora-plcsim.exe, velmora.dll and the
#                        Qt DLLs they load (an unpacked velmora-VERSION-win32-tools.zip, or bin/
#                        of the Windows tools' build); the host finds velmora.dll beside it
#   LINUX_TOOLS_BUILD    tools/host/velmora-host and tools/plcsim/velmora-plcsim
#   WINE_PREFIX          an initialised Wine prefix; the run works on a copy of it
# Prints "COUNTS values V wrong W faults F frames N" for the closing note.
# Exit codes: 0 passed, 1 failed, 2 usage, 77 skipped (what is missing is said).
set -euo pipefail

usage="usage: win32_tools_e2e.sh WINDOWS_TOOLS LINUX_TOOLS_BUILD WINE_PREFIX plcsim|host"
WIN_DIR="$(cd "${1:?$usage}" && pwd)"
TOOLS_BUILD="$(cd "${2:?$usage}" && pwd)"
TEMPLATE="${3:?$usage}"
CASE="${4:?$usage}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
COMPARE="$HERE/../../tools/compare_dumps.awk"
VARS="$HERE/tools_vars.json"
BAUD=115200
TIMEOUT_MS=100   # the host's reply timeout; late replies are centred on it
CYCLES=20        # whole read passes of every variable, for some 300 exchanges
WAIT_LIMIT_S=120 # only a stuck program waits this long
FAULTS=(--drop 0.02 --corrupt 0.02 --truncate 0.02 --noise 0.02 --late 0.02 --late-ms "$TIMEOUT_MS")

case "$CASE" in plcsim | host) ;; *) echo "$usage" >&2; exit 2 ;; esac
skip() { echo "win32_tools_e2e: skipped: $*"; exit 77; }
for program in "$WIN_DIR/velmora-host.exe" "$WIN_DIR/velmora-plcsim.exe" "$WIN_DIR/velmora.dll"; do
  [ -f "$program" ] || skip "$program is not built"
done
for program in "$TOOLS_BUILD/tools/host/velmora-host" "$TOOLS_BUILD/tools/plcsim/velmora-plcsim"; do
  [ -x "$program" ] || skip "$program is not built"
done
command -v wine >/dev/null || skip "wine is not installed"
command -v socat >/dev/null || skip "socat is not installed"
[ -f "$TEMPLATE/system.reg" ] || skip "no Wine prefix at $TEMPLATE"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/velmora-tools-e2e-$CASE.XXXXXX")"
PIDS=()
export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  if [ "${E2E_KEEP:-0}" = 1 ]; then echo "files kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Waits until the command succeeds; fails when a process of the run ended.
wait_for() {
  local what="$1" pid i
  shift
  for ((i = 0; i < WAIT_LIMIT_S * 5; i++)); do
    "$@" && return 0
    for pid in "${PIDS[@]}"; do kill -0 "$pid" 2>/dev/null || fail "a process ended while waiting for $what"; done
    sleep 0.2
  done
  fail "gave up waiting for $what"
}

# The prefix's files are hard links to the template's (Wine only reads them);
# the registry, which this run changes, is a copy.
cp -al "$TEMPLATE" "$WINEPREFIX" 2>/dev/null || { rm -rf "$WINEPREFIX"; cp -a "$TEMPLATE" "$WINEPREFIX"; }
for reg in "$WINEPREFIX"/*.reg; do cp --remove-destination "$TEMPLATE/$(basename "$reg")" "$reg"; done

# COM1 is the pseudo-terminal once the Wine server has restarted.
map_com1() {
  wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$(readlink -f "$1")" /f >"$WORK/reg.log" 2>&1 \
    || { cat "$WORK/reg.log"; fail "COM1 could not be mapped"; }
  wineserver -w
}

seed=5
[ "$CASE" = host ] && seed=6  # each side of Wine meets faults of its own
sim_args=(--baud "$BAUD" --fill 21 "${FAULTS[@]}" --seed "$seed")
host_args=(watch --baud "$BAUD" --timeout "$TIMEOUT_MS" --cycles "$CYCLES" --retry-limit 2)
WRITTEN=(4660 22136)  # words 0x10 and 0x11 of area 7: 1234 5678 in the dumps
WRITTEN_HEX=12345678

# A Windows program that must end with EXPECTED_CODE and say EXPECTED_TEXT.
refuses() {
  local code=0 expected_code="$1" expected_text="$2"
  shift 2
  wine "$@" >"$WORK/refused.out" 2>&1 || code=$?
  [ "$code" -eq "$expected_code" ] || { cat "$WORK/refused.out"; fail "$(basename "$1") ended with $code, not $expected_code"; }
  grep -q "$expected_text" "$WORK/refused.out" || { cat "$WORK/refused.out"; fail "$(basename "$1") did not say: $expected_text"; }
}

status=0
if [ "$CASE" = plcsim ]; then
  refuses 1 "give the COM port with --port" "$WIN_DIR/velmora-plcsim.exe" --fill 1
  socat pty,raw,echo=0,link="$WORK/com" pty,raw,echo=0,link="$WORK/linux" 2>"$WORK/socat.err" &
  PIDS+=($!)
  wait_for "the pseudo-terminal pair" test -L "$WORK/linux"
  map_com1 "$WORK/com"
  echo "=== velmora-plcsim.exe on COM1 = $(readlink -f "$WORK/com"), the Linux velmora-host on $(readlink -f "$WORK/linux")"
  wine "$WIN_DIR/velmora-plcsim.exe" --port COM1 "${sim_args[@]}" --dump "Z:$WORK/sim.dump" \
    >"$WORK/sim.out" 2>"$WORK/sim.err" &
  SIM_PID=$!
  PIDS+=("$SIM_PID")
  wait_for "the simulator on COM1" grep -q serving "$WORK/sim.err"
  "$TOOLS_BUILD/tools/host/velmora-host" write 7 10 "${WRITTEN[@]}" --port "$WORK/linux" --baud "$BAUD" \
    --timeout "$TIMEOUT_MS" --retry-limit 6 >"$WORK/write.out" 2>&1 || { cat "$WORK/write.out"; fail "the write failed"; }
  "$TOOLS_BUILD/tools/host/velmora-host" "${host_args[@]}" --vars "$VARS" --port "$WORK/linux" \
    --dump "$WORK/host.dump" >"$WORK/host.out" 2>"$WORK/host.err" || status=$?
else
  "$TOOLS_BUILD/tools/plcsim/velmora-plcsim" --link "$WORK/plc" "${sim_args[@]}" --dump "$WORK/sim.dump" \
    >"$WORK/sim.out" 2>"$WORK/sim.err" &
  SIM_PID=$!
  PIDS+=("$SIM_PID")
  wait_for "the simulator's line" test -L "$WORK/plc"
  map_com1 "$WORK/plc"
  echo "=== velmora-host.exe on COM1 = $(readlink -f "$WORK/plc"), the Linux velmora-plcsim on the other side"
  refuses 4 "serial port COM9 does not open" "$WIN_DIR/velmora-host.exe" read 7 0 1 --port COM9
  wine "$WIN_DIR/velmora-host.exe" write 7 10 "${WRITTEN[@]}" --port COM1 --baud "$BAUD" --timeout "$TIMEOUT_MS" \
    --retry-limit 6 >"$WORK/write.out" 2>&1 || { sed 's/\r$//' "$WORK/write.out"; fail "the write failed"; }
  wine "$WIN_DIR/velmora-host.exe" "${host_args[@]}" --vars "Z:$VARS" --port COM1 \
    --dump "Z:$WORK/host.dump" --report "Z:$WORK/report.html" --title "Windows host on COM1" \
    >"$WORK/host.out" 2>"$WORK/host.err" || status=$?
fi
sed 's/\r$//' "$WORK/host.err" >&2
summary="$(sed 's/\r$//' "$WORK/host.out" | grep '^summary ' | tail -n 1 || true)"
echo "host: $summary"

# The simulator writes its dump when stopped (a console event under Wine).
kill -INT "$SIM_PID"
wait "$SIM_PID" || true
stats="$(sed 's/\r$//' "$WORK/sim.out" | grep '^stats ' | tail -n 1 || true)"
echo "simulator: $stats"

field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p" | head -n 1 | grep . || echo 0; }
faults=0
for kind in dropped corrupted truncated noise late; do faults=$((faults + $(field "$stats" "$kind"))); done
[ "$status" -eq 0 ] || fail "velmora-host ended with exit code $status"
[ -f "$WORK/sim.dump" ] || fail "the simulator wrote no dump"
[ -f "$WORK/host.dump" ] || fail "the host wrote no dump"
result="$(awk -f "$COMPARE" "$WORK/sim.dump" "$WORK/host.dump")"
printf '%s\n' "$result"
values="$(printf '%s\n' "$result" | sed -n 's/^VALUES \([0-9]*\) WRONG.*/\1/p')"
wrong="$(printf '%s\n' "$result" | sed -n 's/^VALUES [0-9]* WRONG \([0-9]*\)/\1/p')"
echo "COUNTS values ${values:-0} wrong ${wrong:-?} faults $faults frames $(field "$summary" frames)"
[ "$(field "$summary" cycles)" -ge "$CYCLES" ] || fail "not $CYCLES read cycles"
[ "${values:-0}" -gt 0 ] || fail "no values compared"
[ "${wrong:-1}" -eq 0 ] || fail "$wrong values differ from the simulator's memory"
[ "$faults" -gt 0 ] || fail "no fault was injected"
[ "$(field "$stats" bad)" -eq 0 ] || fail "the simulator refused frames of the driver"
words="$(awk '$2 == 0 && $4 == 7 { print substr($5, 4 * 16 + 1, 8) }' "$WORK/sim.dump")"
[ "$words" = "$WRITTEN_HEX" ] || fail "the written words are $words in the simulator's memory, not $WRITTEN_HEX"
if [ "$CASE" = host ]; then
  [ -s "$WORK/report.html" ] || fail "velmora-host.exe made no report"
  grep -q 'Windows host on COM1' "$WORK/report.html" || fail "the report lacks its title"
  grep -q "\"frames\":$(field "$summary" frames)[,}]" "$WORK/report.html" \
    || fail "the report does not count the run's $(field "$summary" frames) frames"
  echo "report: $(wc -c <"$WORK/report.html") bytes"
fi
echo "=== passed"
