#!/usr/bin/env python3
"""Writes the trace and CSV log of a long synthetic run, as velmora-host
would leave them, to measure a report of that size:

    synthetic_run.py DIR [HOURS] [FRAMES_PER_SECOND]

24 hours at 30 frames per second (the default) are about 2.6 million
exchanges; read passes of 12 frames, 2 % rejected replies, 0.5 % drops,
0.3 % late replies and a lost link every 6 hours for 20 seconds.
"""
import datetime
import math
import os
import random
import sys

FRAMES_PER_PASS = 12
FRAME = "7e 03 00 00 00 00 07 00 00 0c 00 e4 1b"
REPLY = "7e 1b 00 00 00 00 07 " + " ".join(["00"] * 24) + " a1 5f"


def stamp(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")


def main():
    out = sys.argv[1]
    hours = float(sys.argv[2]) if len(sys.argv) > 2 else 24
    fps = float(sys.argv[3]) if len(sys.argv) > 3 else 30
    rng = random.Random(18)
    os.makedirs(out, exist_ok=True)
    start = datetime.datetime(2026, 12, 30, 0, 0, tzinfo=datetime.timezone.utc).timestamp()
    end = start + hours * 3600
    counts = dict(frames=0, accepted=0, retries=0, drops=0, late=0, cycles=0, links_lost=0)
    with open(os.path.join(out, "run.trace"), "w") as trace, open(os.path.join(out, "run.csv"), "w") as log:
        trace.write(f"run t={stamp(start)} command=watch port=/dev/ttyUSB0 baud=19200 data_bits=8 parity=even "
                    "stop_bits=1 timeout_ms=300 retry_limit=3 block_limit=64 frame_family=plc multi_station=0 "
                    "stations=0 library=/opt/velmora/libvelmora.so library_sha256=0000000000000000\n")
        for name, fmt in (("counter", "u16"), ("level", "s16"), ("pump", "bits"), ("recipe", "u16")):
            trace.write(f"var name={name} station=0 area=7 address=0 count=1 format={fmt}\n")
        log.write("time,cycle,counter,level,pump,recipe[0],recipe[1],recipe[2],recipe[3],stale\n")
        t, pass_start, in_pass, lost_until = start, start, 0, -1.0
        next_loss = start + 6 * 3600
        while t < end:
            if t >= next_loss:
                trace.write(f"link lost: Input/output error t={stamp(t)}\n")
                counts["links_lost"] += 1
                t += 20
                trace.write(f"link reopened: /dev/ttyUSB0 19200 8E1 t={stamp(t)}\n")
                next_loss += 6 * 3600
                lost_until = t
            response = 8 + rng.expovariate(1 / 3.0) + (40 if rng.random() < 0.01 else 0)
            draw = rng.random()
            trace.write(f"tx t={stamp(t)} station=0 dir=read area=7 address=0 count=12 len=13 {FRAME}\n")
            counts["frames"] += 1
            if draw < 0.005:
                counts["drops"] += 1
                trace.write(f"rx t={stamp(t + 0.31)} code=41 (dropped: no reply) response_ms=- len=0 -\n")
                t += 0.62
            elif draw < 0.025:
                counts["retries"] += 1
                trace.write(f"rx t={stamp(t + 0.31)} code=0 (rejected, resent) response_ms=- len=0 -\n")
                if draw < 0.008:
                    counts["late"] += 1
                    trace.write(f"late t={stamp(t + 0.45)} station=0\n")
                    trace.write(f"discard t={stamp(t + 0.45)} reason=late len=27 {REPLY}\n")
                t += 0.62
                continue
            else:
                counts["accepted"] += 1
                trace.write(f"rx t={stamp(t + response / 1000)} code=1 (accepted) response_ms={response:.3f} "
                            f"len=27 {REPLY}\n")
                t += 1 / fps
            in_pass += 1
            if in_pass == FRAMES_PER_PASS:
                counts["cycles"] += 1
                trace.write(f"pass t={stamp(t)} cycle={counts['cycles']} ms={(t - pass_start) * 1000:.3f} "
                            f"line_ms=351.042\n")
                stale = t - lost_until < 2
                seconds = t - start
                values = [counts["cycles"] % 65536, round(500 * math.sin(seconds / 600)),
                          int(seconds / 30) % 2] + [counts["cycles"] % 7 + i for i in range(4)]
                log.write(f"{stamp(t)},{counts['cycles']}," + ",".join(str(v) for v in values) +
                          (",counter level pump recipe\n" if stale else ",\n"))
                in_pass, pass_start = 0, t
        fields = " ".join(f"{k}={v}" for k, v in counts.items())
        trace.write(f"summary t={stamp(t)} {fields}\n")
    print(fields)


if __name__ == "__main__":
    main()
