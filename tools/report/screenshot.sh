#!/usr/bin/env bash
# Makes docs/report.png, the picture of a commissioning report in docs/TOOLS.md, or
# the report of another kind of run, rendered by headless Chromium:
#   lost     (default) a 40-second watch of the demo simulator at 19200 baud
#            with drops and late replies, stopped after 20 s and started
#            again 3 s later (a lost link);
#   healthy  a 20-second watch of the demo simulator, no faults;
#   dead     an 8-second watch of a simulator that answers nothing.
#   tools/report/screenshot.sh BUILD_DIR [OUTPUT.png [lost|healthy|dead]]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$1"
OUT="${2:-$ROOT/docs/report.png}"
KIND="${3:-lost}"
WORK="$(mktemp -d /tmp/velmora-report.XXXXXX)"
PLCSIM="$BUILD/tools/plcsim/velmora-plcsim"
HOST="$BUILD/tools/host/velmora-host"
case "$KIND" in
  lost) SIM=(--demo --drop 0.02 --late 0.03 --late-ms 150); SECONDS_RUN=40 ;;
  healthy) SIM=(--demo); SECONDS_RUN=20 ;;
  dead) SIM=(--demo --drop 1); SECONDS_RUN=8 ;;
  *) echo "unknown kind of run: $KIND (lost, healthy or dead)" >&2; exit 2 ;;
esac
SIM+=(--baud 19200 --link "$WORK/plc")
cleanup() { [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

"$PLCSIM" "${SIM[@]}" --seed 1 >"$WORK/sim1.out" 2>&1 &
sim=$!
sleep 0.5
"$HOST" watch --vars "$ROOT/examples/variables.json" --port "$WORK/plc" --baud 19200 --timeout 150 \
  --seconds "$SECONDS_RUN" --interval 10000 --report "$WORK/report.html" --report-vars counter,sine,blink,recipe \
  --title "Pump station 4: commissioning" --site "Waterworks North, hall 2, panel 3" \
  >"$WORK/host.out" 2>&1 &
host=$!
if [ "$KIND" = lost ]; then
  sleep 20
  kill "$sim"; wait "$sim" || true
  sleep 3
  "$PLCSIM" "${SIM[@]}" --seed 2 >"$WORK/sim2.out" 2>&1 &
  sim=$!
fi
wait "$host" || true  # 7: the link was lost during the run; 1: nothing answered
tail -1 "$WORK/host.out"

BROWSER=(chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1
  "--host-resolver-rules=MAP * ~NOTFOUND" --virtual-time-budget=30000)
[ "$(id -u)" -eq 0 ] && BROWSER+=(--no-sandbox)
height="$("${BROWSER[@]}" --user-data-dir="$WORK/profile1" --window-size=1280,8000 --dump-dom \
  "file://$WORK/report.html" 2>/dev/null | sed -n 's/.*data-height="\([0-9]*\)".*/\1/p' | head -1)"
"${BROWSER[@]}" --user-data-dir="$WORK/profile2" --window-size="1280,${height:-4400}" \
  --screenshot="$OUT" "file://$WORK/report.html" 2>/dev/null
echo "$OUT (1280x${height:-4400})"
