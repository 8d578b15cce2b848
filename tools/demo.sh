#!/usr/bin/env bash
# The demo behind ./run demo: velmora-plcsim with moving values on a
# pseudo-terminal, velmora-host watching it, one value written and read back
# by a second host, a short summary, and both programs stopped.
# Usage: tools/demo.sh BUILD_DIR   (DEMO_SECONDS sets the watch time, default 10;
# DEMO_BAUD the simulated line's baud rate, default 9600; DEMO_TURNAROUND the
# PLC's turnaround in ms, default 0)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: tools/demo.sh BUILD_DIR}"
PLCSIM="$BUILD/tools/plcsim/velmora-plcsim"
HOST="$BUILD/tools/host/velmora-host"
LIBRARY="$BUILD/libvelmora.so"
VARIABLES="$ROOT/examples/variables.json"
SECONDS_TO_WATCH="${DEMO_SECONDS:-10}"
BAUD="${DEMO_BAUD:-9600}"
TURNAROUND="${DEMO_TURNAROUND:-0}"
WRITE_AREA=7
WRITE_ADDRESS=10  # "setpoint" in the example variables
WRITE_VALUE=1234

for program in "$PLCSIM" "$HOST" "$LIBRARY"; do
  if [ ! -e "$program" ]; then
    echo "demo: $program is not built (the tools need Qt5 SerialPort: libqt5serialport5-dev)" >&2
    exit 1
  fi
done

WORK="$(mktemp -d "${TMPDIR:-/tmp}/velmora-demo.XXXXXX")"
SIMULATOR_PID=""
cleanup() {
  if [ -n "$SIMULATOR_PID" ] && kill -0 "$SIMULATOR_PID" 2>/dev/null; then
    kill -TERM "$SIMULATOR_PID" 2>/dev/null || true
    wait "$SIMULATOR_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { printf '\n=== %s\n' "$*"; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" "$2"; }
host() { "$HOST" --lib "$LIBRARY" --port "$PORT" --baud "$BAUD" "$@"; }

say "starting velmora-plcsim --demo on a pseudo-terminal paced at $BAUD baud"
"$PLCSIM" --demo --baud "$BAUD" --turnaround "$TURNAROUND" --link "$WORK/plc" >"$WORK/plcsim.out" 2>"$WORK/plcsim.err" &
SIMULATOR_PID=$!
for _ in $(seq 50); do
  [ -s "$WORK/plcsim.out" ] && break
  sleep 0.1
done
PORT="$(head -n 1 "$WORK/plcsim.out")"
if [ -z "$PORT" ]; then
  echo "demo: velmora-plcsim did not start:" >&2
  cat "$WORK/plcsim.err" >&2
  exit 1
fi
echo "serving PLC frames on $PORT"

say "velmora-host watch with examples/variables.json for $SECONDS_TO_WATCH s"
# A terminal gets the live table; plain lines elsewhere come at a slower pace.
PACE=()
[ -t 1 ] || PACE=(--interval 1300)
host watch --vars "$VARIABLES" --seconds "$SECONDS_TO_WATCH" "${PACE[@]}" --summary "$WORK/watch.summary"

say "velmora-host write $WRITE_AREA $WRITE_ADDRESS $WRITE_VALUE, then a fresh host reads it back"
host write "$WRITE_AREA" "$WRITE_ADDRESS" "$WRITE_VALUE" | tee "$WORK/write.out"
host read "$WRITE_AREA" "$WRITE_ADDRESS" 1 | tee "$WORK/read.out"
READ_BACK="$(sed -n "s/^$WRITE_AREA:0x$WRITE_ADDRESS  \([0-9]*\).*/\1/p" "$WORK/read.out")"

kill -TERM "$SIMULATOR_PID"
wait "$SIMULATOR_PID" || true
SIMULATOR_PID=""
STATS="$(grep '^stats ' "$WORK/plcsim.out" | tail -n 1)"

say "summary"
S="$WORK/watch.summary"
echo "watch:     $(field frames "$S") frames, $(field retries "$S") retries, $(field drops "$S") drops," \
  "$(field cycles "$S") read passes of $(field cycle_ms "$S") ms, $(field fps "$S") frames/s"
UNPACED=""
[ "$(field paced "$S")" = 0 ] && UNPACED=", but the line is unpaced: the replies come faster than $BAUD baud allows"
echo "line:      a read pass takes $(field cycle_ms "$S") ms; its bytes need $(field line_ms "$S") ms at $BAUD baud" \
  "(turnaround $TURNAROUND ms per reply)$UNPACED"
if [ "$READ_BACK" = "$WRITE_VALUE" ]; then
  echo "write:     $WRITE_AREA:$WRITE_ADDRESS = $WRITE_VALUE, read back $READ_BACK: ok"
else
  echo "write:     $WRITE_AREA:$WRITE_ADDRESS = $WRITE_VALUE, read back '${READ_BACK}': MISMATCH"
fi
echo "simulator: ${STATS#stats }"
[ "$READ_BACK" = "$WRITE_VALUE" ] && [ "$(field retries "$S")" = 0 ]
