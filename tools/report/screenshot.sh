#!/usr/bin/env bash
# Makes docs/report.png, the README's picture of a commissioning report: a
# 40-second watch of the demo simulator at 19200 baud with drops and late
# replies, stopped after 20 s and started again 3 s later (a lost link),
# written with --report and rendered by headless Chromium.
#   tools/report/screenshot.sh BUILD_DIR [OUTPUT.png]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$1"
OUT="${2:-$ROOT/docs/report.png}"
WORK="$(mktemp -d /tmp/velmora-report.XXXXXX)"
PLCSIM="$BUILD/tools/plcsim/velmora-plcsim"
HOST="$BUILD/tools/host/velmora-host"
SIM=(--demo --drop 0.02 --late 0.03 --late-ms 150 --baud 19200 --link "$WORK/plc")
cleanup() { [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

"$PLCSIM" "${SIM[@]}" --seed 1 >"$WORK/sim1.out" 2>&1 &
sim=$!
sleep 0.5
"$HOST" watch --vars "$ROOT/examples/variables.json" --port "$WORK/plc" --baud 19200 --timeout 150 \
  --seconds 40 --interval 10000 --report "$WORK/report.html" --report-vars counter,sine,blink,recipe \
  >"$WORK/host.out" 2>&1 &
host=$!
sleep 20
kill "$sim"; wait "$sim" || true
sleep 3
"$PLCSIM" "${SIM[@]}" --seed 2 >"$WORK/sim2.out" 2>&1 &
sim=$!
wait "$host" || true  # 7: the link was lost during the run
tail -1 "$WORK/host.out"

BROWSER=(chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1
  "--host-resolver-rules=MAP * ~NOTFOUND" --virtual-time-budget=30000)
[ "$(id -u)" -eq 0 ] && BROWSER+=(--no-sandbox)
height="$("${BROWSER[@]}" --user-data-dir="$WORK/profile1" --window-size=1280,6000 --dump-dom \
  "file://$WORK/report.html" 2>/dev/null | sed -n 's/.*data-height="\([0-9]*\)".*/\1/p' | head -1)"
"${BROWSER[@]}" --user-data-dir="$WORK/profile2" --window-size="1280,${height:-4400}" \
  --screenshot="$OUT" "file://$WORK/report.html" 2>/dev/null
echo "$OUT (1280x${height:-4400})"
