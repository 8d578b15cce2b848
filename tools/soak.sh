#!/usr/bin/env bash
# Soak: velmora-host against velmora-plcsim on a faulty line for MINUTES
# (default 1), the two frame families in turn (PLC frames with one station,
# then tagged frames with two). Every fault of the simulator is on at a few
# percent (drops, corruption, truncation, noise, replies late around the
# host's timeout, and swaps of two adjacent data bytes, which the check bytes
# cannot see), and the memory that the host reads keeps changing. At the end
# of each round the simulator goes calm, the host reads every block again and
# its final values are compared with the simulator's memory.
#
# The verdict rests on counts and values only, never on timing: it fails when
# a value that the host holds after the clean cycles differs from the
# simulator's memory, when the driver sent a frame that the simulator could not
# take, when nothing was accepted, or when the resident memory of either
# process grew by more than SOAK_RSS_SLACK_KB (default 2048) between warm-up
# and the end. Swapped replies pass the check with wrong values by design;
# they are counted apart and are no driver fault.
#
# Usage: tools/soak.sh BUILD_DIR [MINUTES]
set -euo pipefail

BUILD="${1:?usage: tools/soak.sh BUILD_DIR [MINUTES]}"
MINUTES="${2:-1}"
HOST="$BUILD/tools/host/velmora-host"
SIM="$BUILD/tools/plcsim/velmora-plcsim"
TIMEOUT_MS="${SOAK_TIMEOUT_MS:-50}"
RSS_SLACK_KB="${SOAK_RSS_SLACK_KB:-2048}"
WARM_FRAMES=1000  # frames (of one station) before the first resident-memory sample
CLEAN_CYCLES=3    # read cycles after the simulator went calm
WAIT_LIMIT_S=300  # a stuck program, not a slow one: only a failure waits this long
FAULTS=(--drop 0.02 --corrupt 0.02 --truncate 0.02 --noise 0.02 --late 0.02 --swap 0.01 --churn 0.5)

for program in "$HOST" "$SIM"; do
  [ -x "$program" ] || { echo "soak: $program is not built" >&2; exit 2; }
done
case "$MINUTES" in '' | *[!0-9.]*) echo "soak: MINUTES must be a number" >&2; exit 2 ;; esac

WORK="$(mktemp -d "${TMPDIR:-/tmp}/velmora-soak.XXXXXX")"
SIM_PID=""
HOST_PID=""
cleanup() {
  [ -n "$HOST_PID" ] && kill "$HOST_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ "${SOAK_KEEP:-0}" = 1 ]; then echo "soak: files kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

ROUND_SECONDS="$(awk -v m="$MINUTES" 'BEGIN { s = m * 60 / 2; if (s < 5) s = 5; printf "%d", s }')"
FAILED=0

fail() { echo "  FAILED: $*"; FAILED=1; }

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# Waits until the command succeeds, checking every 0.2 s; fails at once when
# the host or the simulator has ended, and after WAIT_LIMIT_S.
wait_for() {
  local what="$1"; shift
  local tries=$((WAIT_LIMIT_S * 5)) pid
  while ! "$@"; do
    for pid in $SIM_PID $HOST_PID; do
      kill -0 "$pid" 2>/dev/null || { echo "  process $pid ended while waiting for $what" >&2; return 1; }
    done
    tries=$((tries - 1))
    if [ $tries -le 0 ]; then echo "  gave up waiting for $what" >&2; return 1; fi
    sleep 0.2
  done
}

# The read cycles in the host's latest watch line, and how many lines it printed.
host_cycles() { sed -n 's/^watch t=.* cycles=\([0-9]*\) .*/\1/p' "$1" | tail -n 1; }
host_lines() { grep -c '^watch t=.* cycles=' "$1" || true; }
cycles_at_least() { local c; c="$(host_cycles "$1")"; [ -n "$c" ] && [ "$c" -ge "$2" ]; }
frames_at_least() {
  local f
  f="$(sed -n 's/^watch t=.* frames=\([0-9]*\) .*/\1/p' "$1" | tail -n 1)"
  [ -n "$f" ] && [ "$f" -ge "$2" ]
}
lines_beyond() { [ "$(host_lines "$1")" -gt "$2" ]; }

# key=value of a "stats ..." or "summary ..." line; 0 when missing.
field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p" | head -n 1 | grep . || echo 0; }

write_variables() {
  local file="$1" tagged="$2"
  if [ "$tagged" = 0 ]; then
    cat >"$file" <<'EOF'
{"variables": [
  {"name": "words",   "area": 7,  "address": "0",    "count": 300},
  {"name": "high",    "area": 8,  "address": "8100", "count": 90},
  {"name": "params",  "area": 9,  "address": "10",   "count": 40},
  {"name": "status",  "area": 10, "address": "3F0",  "count": 16},
  {"name": "inputs",  "area": 0,  "address": "0",    "count": 200},
  {"name": "outputs", "area": 1,  "address": "25",   "count": 100},
  {"name": "bits",    "area": 2,  "address": "5",    "count": 300},
  {"name": "markers", "area": 3,  "address": "8010", "count": 150},
  {"name": "timers",  "area": 4,  "address": "40",   "count": 64},
  {"name": "alarms",  "area": 5,  "address": "0",    "count": 40},
  {"name": "steps",   "area": 6,  "address": "8",    "count": 20}
]}
EOF
  else
    cat >"$file" <<'EOF'
{"variables": [
  {"name": "s1.words",  "station": 1, "area": 7, "address": "100",  "count": 120},
  {"name": "s1.high",   "station": 1, "area": 8, "address": "8020", "count": 40},
  {"name": "s1.bits",   "station": 1, "area": 2, "address": "10",   "count": 96},
  {"name": "s1.inputs", "station": 1, "area": 0, "address": "0",    "count": 64},
  {"name": "s2.words",  "station": 2, "area": 7, "address": "100",  "count": 120},
  {"name": "s2.params", "station": 2, "area": 9, "address": "0",    "count": 30},
  {"name": "s2.bits",   "station": 2, "area": 1, "address": "8",    "count": 80},
  {"name": "s2.marks",  "station": 2, "area": 3, "address": "8000", "count": 48}
]}
EOF
  fi
}

# Compares every value of the host's dump with the simulator's memory dump;
# prints "VALUES WRONG" and the first few differences.
compare_dumps() { awk -f "$(dirname "${BASH_SOURCE[0]}")/compare_dumps.awk" "$1" "$2"; }

TOTAL_EXCHANGES=0
TOTAL_FAULTY=0
TOTAL_FAULTS=0
TOTAL_SWAPPED=0
TOTAL_WRONG=0

run_round() {
  local round="$1" tagged="$2"
  local dir="$WORK/round$round"
  mkdir -p "$dir"
  local family="PLC frames, one station" sim_args=() host_args=()
  if [ "$tagged" = 1 ]; then
    family="tagged frames, two stations"
    sim_args=(--tagged)
    host_args=(--tagged --multi-station)
  fi
  echo "=== soak round $round: $family, ${ROUND_SECONDS} s"
  write_variables "$dir/vars.json" "$tagged"

  "$SIM" --link "$dir/plc" --fill $((40 + round)) --seed $((7 + round)) --late-ms "$TIMEOUT_MS" "${FAULTS[@]}" \
    "${sim_args[@]}" --dump "$dir/sim.dump" >"$dir/sim.out" 2>"$dir/sim.err" &
  SIM_PID=$!
  wait_for "the simulator's line" test -L "$dir/plc" || { fail "the simulator did not start"; return; }

  "$HOST" watch --vars "$dir/vars.json" --port "$dir/plc" --baud 1000000 --timeout "$TIMEOUT_MS" \
    --block-limit 16 --retry-limit 2 --interval 250 --dump "$dir/host.dump" --summary "$dir/host.summary" \
    "${host_args[@]}" >"$dir/host.out" 2>"$dir/host.err" &
  HOST_PID=$!

  wait_for "$WARM_FRAMES frames" frames_at_least "$dir/host.out" "$WARM_FRAMES" \
    || { fail "not $WARM_FRAMES frames on the faulty line"; return; }
  local host_rss0 sim_rss0 host_rss1 sim_rss1
  host_rss0="$(rss_kb "$HOST_PID")"
  sim_rss0="$(rss_kb "$SIM_PID")"
  sleep "$ROUND_SECONDS"
  host_rss1="$(rss_kb "$HOST_PID")"
  sim_rss1="$(rss_kb "$SIM_PID")"

  # Calm line, still memory; then whole read cycles that began after it.
  kill -USR1 "$SIM_PID"
  wait_for "the calm simulator" grep -q calm "$dir/sim.err" || { fail "the simulator did not go calm"; return; }
  local seen
  seen="$(host_lines "$dir/host.out")"
  wait_for "a watch line after the calm" lines_beyond "$dir/host.out" "$seen" || { fail "the host stopped"; return; }
  local calm_cycles
  calm_cycles="$(host_cycles "$dir/host.out")"
  wait_for "$CLEAN_CYCLES clean read cycles" cycles_at_least "$dir/host.out" $((calm_cycles + CLEAN_CYCLES)) \
    || { fail "no clean read cycles after the calm"; return; }

  kill -INT "$HOST_PID"
  wait "$HOST_PID" || true
  HOST_PID=""
  kill -INT "$SIM_PID"
  wait "$SIM_PID" || true
  SIM_PID=""

  local stats summary
  stats="$(grep '^stats ' "$dir/sim.out" | tail -n 1)"
  summary="$(grep '^summary ' "$dir/host.out" | tail -n 1)"
  local frames accepted retries drops late_host received bad dropped corrupted truncated noise late slow swapped
  frames="$(field "$summary" frames)"; accepted="$(field "$summary" accepted)"
  retries="$(field "$summary" retries)"; drops="$(field "$summary" drops)"
  late_host="$(printf '%s\n' "$summary" | tr ' ' '\n' | sed -n 's/^late[a-z_]*=//p' | head -n 1)"
  received="$(field "$stats" received)"; bad="$(field "$stats" bad)"
  dropped="$(field "$stats" dropped)"; corrupted="$(field "$stats" corrupted)"
  truncated="$(field "$stats" truncated)"; noise="$(field "$stats" noise)"
  late="$(field "$stats" late)"; slow="$(field "$stats" slow)"; swapped="$(field "$stats" swapped)"
  local visible=$((dropped + corrupted + truncated + noise + late))

  local faulty
  faulty="$(sed -n 's/.*calm: .* after \([0-9]*\) frames.*/\1/p' "$dir/sim.err" | head -n 1)"
  echo "  exchanges $frames: ${faulty:-?} on the faulty line, the rest on the calm line;" \
    "accepted $accepted; the simulator took $received frames and refused $bad"
  echo "  injected faults $((visible + swapped)): dropped $dropped, corrupted $corrupted, truncated $truncated," \
    "noise $noise, late $late (and $slow held back but on time), swapped $swapped"
  echo "  host: retries $retries, drops $drops, late replies ${late_host:-not counted by this velmora-host}" \
    "(rejections $((retries + drops)) against $visible faults the check or the timeout can see)"
  echo "  passed the check, value wrong: $swapped (swapped data bytes; no driver fault)"

  local result values wrong
  result="$(compare_dumps "$dir/sim.dump" "$dir/host.dump")"
  values="$(printf '%s\n' "$result" | sed -n 's/^VALUES \([0-9]*\) WRONG.*/\1/p')"
  wrong="$(printf '%s\n' "$result" | sed -n 's/^VALUES [0-9]* WRONG \([0-9]*\)/\1/p')"
  printf '%s\n' "$result" | grep -v '^VALUES' || true
  echo "  wrong values after $CLEAN_CYCLES clean cycles: ${wrong:-?} of ${values:-?}"
  echo "  resident memory (kB), warm-up -> end: velmora-host $host_rss0 -> $host_rss1," \
    "velmora-plcsim $sim_rss0 -> $sim_rss1"

  [ "${values:-0}" -gt 0 ] || fail "the host dumped no values"
  [ "${wrong:-1}" -eq 0 ] || fail "$wrong values in the host differ from the simulator's memory"
  [ "$bad" -eq 0 ] || fail "the simulator refused $bad frames of the driver"
  [ "$accepted" -gt 0 ] || fail "no reply was accepted"
  [ $((host_rss1 - host_rss0)) -le "$RSS_SLACK_KB" ] || fail "velmora-host grew by $((host_rss1 - host_rss0)) kB"
  [ $((sim_rss1 - sim_rss0)) -le "$RSS_SLACK_KB" ] || fail "velmora-plcsim grew by $((sim_rss1 - sim_rss0)) kB"
  TOTAL_EXCHANGES=$((TOTAL_EXCHANGES + frames))
  TOTAL_FAULTY=$((TOTAL_FAULTY + ${faulty:-0}))
  TOTAL_FAULTS=$((TOTAL_FAULTS + visible + swapped))
  TOTAL_SWAPPED=$((TOTAL_SWAPPED + swapped))
  TOTAL_WRONG=$((TOTAL_WRONG + ${wrong:-0}))
}

run_round 1 0
run_round 2 1

echo "=== soak: $TOTAL_EXCHANGES exchanges ($TOTAL_FAULTY on the faulty line), $TOTAL_FAULTS injected faults ($TOTAL_SWAPPED swaps that pass the check)," \
  "$TOTAL_WRONG wrong values after the clean cycles"
if [ $FAILED -ne 0 ]; then
  echo "=== soak FAILED"
  exit 1
fi
echo "=== soak passed"
