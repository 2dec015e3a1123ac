#!/usr/bin/env python3
"""vantrel-plan on a generated sheet of a million jobs, CSV to CSV: wall time and peak memory
against its floor (the same reader and writer, no calculation) and against a plain Python csv
script working out the same formula; and peak memory at a tenth of the rows, to show it does not
grow with the sheet. Prints the figures and the ratios from one run.

    bench/plan_bench.py [BUILD_DIR] [ROWS]      (default build/release, 1000000)
"""
import csv
import os
import random
import subprocess
import sys
import tempfile
import time

HEADER = ["订单号", "客户", "目标织带长度（米）", "正常损耗（%）", "缩率", "松紧带开度",
          "整经机压轮周长（米）", "设定盘头数", "备注"]

# The same formula in plain Python, read and written with the csv module.
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plan_script.py")


def generate(path, rows, distinct=False):
    """Orders of a few standard articles; with `distinct`, every row's length its own."""
    rng = random.Random(7)
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(HEADER)
        for i in range(rows):
            length = f"{100 + i * 0.25:g}" if distinct else rng.choice(["100", "1000", "250.5", "80"])
            w.writerow([f"A-{i:07d}", "华联织带", length,
                        rng.choice(["5", "3", "0"]), rng.choice(["1", "1.2", "1.05"]),
                        rng.choice(["1", "1.5"]), rng.choice(["1", "0.5", "0.8"]),
                        rng.choice(["1", "4", "12"]), "样例, 加急" if i % 10 == 0 else ""])


def measure(command):
    """Wall seconds and peak resident memory (MiB) of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit(f"{command[0]} failed with status {code}")
    return seconds, usage.ru_maxrss / 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    plan = os.path.join(build, "plan", "vantrel-plan")
    floor = os.path.join(build, "bench", "plan_floor")
    with tempfile.TemporaryDirectory() as work:
        big = os.path.join(work, "jobs.csv")
        small = os.path.join(work, "tenth.csv")
        distinct = os.path.join(work, "distinct.csv")
        generate(big, rows)
        generate(small, rows // 10)
        generate(distinct, rows, distinct=True)
        script = SCRIPT
        out = os.path.join(work, "out.csv")
        runs = {
            "vantrel-plan": [plan, big, "-o", out],
            "floor (no calculation)": [floor, big, out],
            "python3 csv script": [sys.executable, script, big, out],
            f"vantrel-plan, {rows // 10} rows": [plan, small, "-o", out],
            "vantrel-plan, every row distinct": [plan, distinct, "-o", out],
            "floor, every row distinct": [floor, distinct, out],
        }
        # Interleaved, best of three for the compiled programs; the script once.
        results = {name: (float("inf"), 0.0) for name in runs}
        for _ in range(3):
            for name, command in runs.items():
                if name.startswith("python3") and results[name][0] != float("inf"):
                    continue
                seconds, mib = measure(command)
                best, peak = results[name]
                results[name] = (min(best, seconds), max(peak, mib))
    print(f"{rows} rows, CSV to CSV")
    for name, (seconds, mib) in results.items():
        print(f"  {name:32s} {seconds:8.2f} s  {mib:8.1f} MiB peak")
    plan_s, plan_mib = results["vantrel-plan"]
    floor_s, _ = results["floor (no calculation)"]
    script_s, _ = results["python3 csv script"]
    _, tenth_mib = results[f"vantrel-plan, {rows // 10} rows"]
    distinct_s, _ = results["vantrel-plan, every row distinct"]
    distinct_floor_s, _ = results["floor, every row distinct"]
    print(f"  time against the floor      {plan_s / floor_s:6.2f} x   (target at most 1.3)")
    print(f"  python3 script against it   {script_s / plan_s:6.1f} x slower (target at least 10)")
    print(f"  every row distinct, against its floor {distinct_s / distinct_floor_s:6.2f} x")
    print(f"  python3 script against that   {script_s / distinct_s:6.1f} x slower")
    print(f"  peak memory, all rows / a tenth {plan_mib / tenth_mib:6.2f}   (target about 1)")


if __name__ == "__main__":
    main()
