#!/usr/bin/env bash
# Host, driver and simulator on an unpaced pseudo-terminal against the bare
# ping-pong floor of ../shared/peers/ptyfloor (13-byte request, 29-byte reply:
# a read of ten words) and, when it has been built, libmodbus's rd10 client
# of ../shared/peers/libmodbus: ROUNDS interleaved rounds on the same CPUs
# (CPUS, default 0,1), each running the floor, then every BUILD_DIR given,
# then libmodbus. Prints each round and the median of the ratios to the floor
# and to libmodbus (exchanges per second).
# Usage: [ROUNDS=5] [N=20000] [CPUS=0,1] [MBBENCH=/tmp/peer-libmodbus/mbbench] \
#        bench/unpaced_floor.sh BUILD_DIR [BUILD_DIR...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: bench/unpaced_floor.sh BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
ROUNDS="${ROUNDS:-5}"
N="${N:-20000}"
CPUS="${CPUS:-0,1}"
MBBENCH="${MBBENCH:-/tmp/peer-libmodbus/mbbench}"
PEERS="${PEERS:-$ROOT/../shared/peers}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/velmora-floor.XXXXXX")"
SIM=""
cleanup() { [ -n "$SIM" ] && kill -TERM "$SIM" 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
gcc -O2 -o "$WORK/ptyfloor" "$PEERS/ptyfloor/ptyfloor.c" -lutil

floor() { taskset -c "$CPUS" "$WORK/ptyfloor" "$N" 13 29 | sed 's/.*: \([0-9]*\) exchanges.*/\1/'; }
libmodbus() {
  [ -x "$MBBENCH" ] || { echo -; return; }
  taskset -c "$CPUS" "$MBBENCH" -n "$N" -r 1 -m 0 -V rd10 2>/dev/null | sed -n 's/^rd10.*: \([0-9]*\) txn\/s.*/\1/p'
}
# Frames per second of a watch of ten words, from its summary.
host() {
  local build="$1"
  taskset -c "$CPUS" "$build/tools/plcsim/velmora-plcsim" --link "$WORK/plc" >"$WORK/sim.out" 2>&1 &
  SIM=$!
  for _ in $(seq 100); do [ -s "$WORK/sim.out" ] && break; sleep 0.05; done
  taskset -c "$CPUS" "$build/tools/host/velmora-host" --lib "$build/libvelmora.so" watch 7:0:10 --frames "$N" \
    --port "$WORK/plc" --baud 115200 2>/dev/null | tail -1 | tr ' ' '\n' | awk -F= '$1 == "fps" { print $2 }'
  kill -TERM "$SIM"; wait "$SIM" 2>/dev/null || true; SIM=""
}

for round in $(seq "$ROUNDS"); do
  line="round=$round floor=$(floor)"
  for i in $(seq $#); do line="$line host$i=$(host "${!i}")"; done
  echo "$line libmodbus=$(libmodbus)"
done | tee "$WORK/rounds"
awk -v builds=$# '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    n++
    for (b = 1; b <= builds; b++) {
      f[b, n] = v["host" b] / v["floor"]
      if (v["libmodbus"] != "-" && v["libmodbus"] > 0) m[b, n] = v["host" b] / v["libmodbus"]
    } }
  END {
    for (b = 1; b <= builds; b++) {
      for (i = 1; i <= n; i++) { x[i] = f[b, i]; y[i] = m[b, i] }
      printf "host%d: median of %d rounds: %.3f of the floor, %.3f of libmodbus\n", b, n, median(x, n), median(y, n)
    }
  }' "$WORK/rounds"
