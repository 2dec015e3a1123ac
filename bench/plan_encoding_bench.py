#!/usr/bin/env python3
"""vantrel-plan on a generated sheet of a million jobs in GBK, read and written in GBK, against
the same sheet in UTF-8 (which needs no decoder); with a second build given, the same two runs
of that build beside this one's. Wall time and peak memory, and the ratios from one run.

    bench/plan_encoding_bench.py [BUILD_DIR] [ROWS] [OTHER_BUILD_DIR]   (default build/release)
"""
import os
import sys
import tempfile

from plan_bench import generate, measure


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    other = sys.argv[3] if len(sys.argv) > 3 else None
    plan = os.path.join(build, "plan", "vantrel-plan")
    with tempfile.TemporaryDirectory() as work:
        utf8 = os.path.join(work, "jobs.csv")
        gbk = os.path.join(work, "jobs-gbk.csv")
        generate(utf8, rows)
        with open(utf8, encoding="utf-8") as f, open(gbk, "w", encoding="gbk", newline="") as g:
            for line in f:
                g.write(line)
        out = os.path.join(work, "out.csv")
        runs = {
            "UTF-8 in and out": [plan, utf8, "-o", out],
            "GBK in and out": [plan, gbk, "--encoding", "GBK", "-o", out],
        }
        if other:
            other_plan = os.path.join(other, "plan", "vantrel-plan")
            runs["UTF-8, the other build"] = [other_plan, utf8, "-o", out]
            runs["GBK, the other build"] = [other_plan, gbk, "--encoding", "GBK", "-o", out]
        # Interleaved, best of three.
        results = {name: (float("inf"), 0.0) for name in runs}
        for _ in range(3):
            for name, command in runs.items():
                seconds, mib = measure(command)
                best, peak = results[name]
                results[name] = (min(best, seconds), max(peak, mib))
    print(f"{rows} rows, CSV to CSV")
    for name, (seconds, mib) in results.items():
        print(f"  {name:32s} {seconds:8.2f} s  {mib:8.1f} MiB peak")
    gbk_s, _ = results["GBK in and out"]
    utf8_s, _ = results["UTF-8 in and out"]
    print(f"  GBK against UTF-8             {gbk_s / utf8_s:6.2f} x")
    if other:
        other_gbk_s, _ = results["GBK, the other build"]
        other_utf8_s, _ = results["UTF-8, the other build"]
        print(f"  GBK against UTF-8 in the other build {other_gbk_s / other_utf8_s:6.2f} x")
        print(f"  GBK, this build against the other    {gbk_s / other_gbk_s:6.2f} x")
        print(f"  UTF-8, this build against the other  {utf8_s / other_utf8_s:6.2f} x")


if __name__ == "__main__":
    main()
