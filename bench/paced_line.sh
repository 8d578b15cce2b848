#!/usr/bin/env bash
# The host's own time per exchange on the simulator's paced line: a watch of
# the example list for CYCLES passes at BAUD, its pass time against what the
# bytes need (over_line_us_per_exchange: the host's and the simulator's time
# together), the host's own time (host_us: from a reply's end to the next
# frame written), and the pass time measured from the trace (the start of
# one pass's first frame to the next's). TRACE=0 runs without the trace.
# Usage: bench/paced_line.sh BUILD_DIR [BAUD [CYCLES]]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: bench/paced_line.sh BUILD_DIR [BAUD [CYCLES]]}"
BAUD="${2:-19200}"
CYCLES="${3:-20}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/velmora-paced.XXXXXX")"
SIM=""
cleanup() { [ -n "$SIM" ] && kill -TERM "$SIM" 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
"$BUILD/tools/plcsim/velmora-plcsim" --demo --baud "$BAUD" --link "$WORK/plc" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM=$!
for _ in $(seq 50); do [ -s "$WORK/sim.out" ] && break; sleep 0.1; done
"$BUILD/tools/host/velmora-host" --lib "$BUILD/libvelmora.so" watch --vars "$ROOT/examples/variables.json" \
  --port "$WORK/plc" --baud "$BAUD" --cycles "$CYCLES" --trace "$WORK/trace" --summary "$WORK/summary" \
  >/dev/null 2>&1 || true
awk -v baud="$BAUD" '
  FNR == NR { for (i = 1; i <= NF; i++) { split($i, kv, "="); s[kv[1]] = kv[2] }; next }
  /^tx / {
    split($2, t, "T"); split(t[2], hms, ":"); us = (hms[1] * 3600 + hms[2] * 60 + hms[3]) * 1e6
    key = $5 " " $6 " " $7
    if (first == "") first = key
    if (key == first) { if (last) { sum += us - last; n++ }; last = us }
    tx++
  }
  END {
    blocks = tx / s["cycles"]
    printf "baud=%d blocks=%d passes=%d cycle_ms=%s line_ms=%s trace_pass_ms=%.2f", baud, blocks, s["cycles"], s["cycle_ms"], s["line_ms"], sum / n / 1000
    printf " over_line_us_per_exchange=%.0f host_us=%s", (s["cycle_ms"] - s["line_ms"]) * 1000 / blocks, s["host_us"]
    printf " reported_vs_trace=%+.2f%%\n", (s["cycle_ms"] / (sum / n / 1000) - 1) * 100
  }' "$WORK/summary" "$WORK/trace"
