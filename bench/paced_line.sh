#!/usr/bin/env bash
# The host's own time per exchange on the simulator's paced line: a watch of
# the example list for CYCLES passes at BAUD, its pass time against what the
# bytes need (over_line_us_per_exchange: the host's and the simulator's time
# together), the host's own time (host_us: from a reply's end to the next
# frame written), the host's CPU time per exchange (host_cpu_us, user and
# system, from the shell's account of the finished host, less that of a
# short run so that the start-up does not count), and with the trace
# the pass time measured from it (the start of one pass's first frame to the
# next's). TRACE=0 runs without the trace (its fields then show -).
# Usage: [TRACE=0] bench/paced_line.sh BUILD_DIR [BAUD [CYCLES]]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: [TRACE=0] bench/paced_line.sh BUILD_DIR [BAUD [CYCLES]]}"
BAUD="${2:-19200}"
CYCLES="${3:-20}"
TRACE="${TRACE:-1}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/velmora-paced.XXXXXX")"
SIM=""
cleanup() { [ -n "$SIM" ] && kill -TERM "$SIM" 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
"$BUILD/tools/plcsim/velmora-plcsim" --demo --baud "$BAUD" --link "$WORK/plc" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM=$!
for _ in $(seq 50); do [ -s "$WORK/sim.out" ] && break; sleep 0.1; done
trace=()
[ "$TRACE" != 0 ] && trace=(--trace "$WORK/trace")
: >"$WORK/trace"

# The children's user and system seconds that `times` reports (run in this
# shell, not a subshell, so that it counts a host once it has ended), summed.
children_cpu() { awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, "m"); s += t[1] * 60 + t[2] } print s }' "$1"; }
# Runs the host for $1 passes with the summary in $2; prints the CPU seconds it took.
run_host() {
  times >"$WORK/times.before"
  "$BUILD/tools/host/velmora-host" --lib "$BUILD/libvelmora.so" watch --vars "$ROOT/examples/variables.json" \
    --port "$WORK/plc" --baud "$BAUD" --cycles "$1" "${trace[@]}" --summary "$2" >/dev/null 2>&1 || true
  times >"$WORK/times.after"
  awk -v a="$(children_cpu "$WORK/times.before")" -v b="$(children_cpu "$WORK/times.after")" 'BEGIN { print b - a }' >"$2.cpu"
}
# A short run first: its CPU holds the start-up, which the long run's also
# holds, so that their difference is the CPU of the long run's extra exchanges.
SHORT=1
run_host "$SHORT" "$WORK/short"
: >"$WORK/trace"
run_host "$CYCLES" "$WORK/summary"
frames() { tr ' ' '\n' <"$1" | awk -F= '$1 == "frames" { print $2 }'; }
cpu=$(awk -v a="$(cat "$WORK/short.cpu")" -v b="$(cat "$WORK/summary.cpu")" -v fa="$(frames "$WORK/short")" \
  -v fb="$(frames "$WORK/summary")" 'BEGIN { print (fb > fa ? (b - a) / (fb - fa) : 0) }')

awk -v baud="$BAUD" -v traced="$TRACE" -v cpu="$cpu" '
  FNR == NR { for (i = 1; i <= NF; i++) { split($i, kv, "="); s[kv[1]] = kv[2] }; next }
  /^tx / {
    split($2, t, "T"); split(t[2], hms, ":"); us = (hms[1] * 3600 + hms[2] * 60 + hms[3]) * 1e6
    key = $5 " " $6 " " $7
    if (first == "") first = key
    if (key == first) { if (last) { sum += us - last; n++ }; last = us }
  }
  END {
    blocks = (s["frames"] - s["retries"]) / s["cycles"]
    printf "baud=%d trace=%s blocks=%d passes=%d cycle_ms=%s line_ms=%s", baud, traced != 0 ? "on" : "off", blocks, s["cycles"], s["cycle_ms"], s["line_ms"]
    printf " over_line_us_per_exchange=%.0f host_us=%s host_cpu_us=%.1f", (s["cycle_ms"] - s["line_ms"]) * 1000 / blocks, s["host_us"], cpu * 1e6
    if (n > 0) printf " trace_pass_ms=%.2f reported_vs_trace=%+.2f%%\n", sum / n / 1000, (s["cycle_ms"] / (sum / n / 1000) - 1) * 100
    else printf " trace_pass_ms=- reported_vs_trace=-\n"
  }' "$WORK/summary" "$WORK/trace"
