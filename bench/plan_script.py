#!/usr/bin/env python3
"""The planner's formula as a plain Python csv script would work it out: every row's six inputs
read as floats (an empty one as 1), the yarn per beam and the counter setting rounded to whole
numbers, and the row written again with the same four columns vantrel-plan adds. plan_peers.py
times vantrel-plan against it, and so does plan_bench.py.

    bench/plan_script.py IN.csv OUT.csv
"""
import csv
import math
import sys

RESULTS = ["所需纱线长度（米/个）", "共需要盘头数（个）", "计数器设定值", "计算说明"]


def whole(v):
    if not math.isfinite(v):
        return "无结果"
    return str(int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1))


def num(t):
    try:
        return float(t)
    except ValueError:
        return 0.0


def main():
    with open(sys.argv[1], newline="", encoding="utf-8-sig") as f, \
         open(sys.argv[2], "w", newline="", encoding="utf-8-sig") as o:
        r = csv.reader(f)
        w = csv.writer(o)
        w.writerow(next(r) + RESULTS)
        for row in r:
            L, P, S, E, C, B = (num(x) if x else 1.0 for x in row[2:8])
            p = L * (1 + P / 100) * S * E
            y = p / B if B else math.inf
            k = p / C / B if B and C else math.inf
            w.writerow(row + [whole(y), f"{B:.15g}", whole(k), ""])


if __name__ == "__main__":
    main()
