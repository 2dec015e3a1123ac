#!/usr/bin/env python3
"""vantrel-plan beside its peers on sheets whose rows are all different, as a real order book's
are (each order its own length), so no answer is ever found again:

  - a million rows, CSV to CSV, against a naive C program doing the bare work (plan_naive) and
    a plain Python csv script working out the same formula (plan_script.py);
  - 200,000 rows, .xlsx to .xlsx, against LibreOffice converting the same workbook to CSV.

Each program runs three times, the runs interleaved, and the best time counts. Where
`perf stat` can count instructions (a figure the machine's other load does not change), they
are printed too. Prints the figures and the ratios from one run.

    bench/plan_peers.py [BUILD_DIR] [ROWS] [WORKBOOK_ROWS]
                        (default build/release, 1000000, 200000)
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = ["订单号", "客户", "目标织带长度（米）", "正常损耗（%）", "缩率", "松紧带开度",
          "整经机压轮周长（米）", "设定盘头数", "备注"]


def generate(path, rows):
    """Orders of a few standard articles, every row's length its own."""
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(HEADER)
        for i in range(rows):
            w.writerow([f"A-{i:07d}", "华联织带", repr(100 + i * 0.25),
                        ("5", "3", "0")[i % 3], ("1", "1.2", "1.05")[i % 7 % 3],
                        ("1", "1.5")[i % 11 % 2], ("1", "0.5", "0.8")[i % 13 % 3],
                        ("1", "4", "12")[i % 17 % 3], "样例, 加急" if i % 10 == 0 else ""])


def run(command, output):
    """Wall seconds of one run writing `output`. The output of the run before is removed and
    the disk given time to write everything out first, so that no run waits for what another
    left to write or to free (vantrel-plan syncs its output to the disk; the others do not)."""
    if os.path.exists(output):
        os.remove(output)
    os.sync()
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{command[0]} failed with status {done.returncode}: {done.stderr.decode()}")
    return seconds


def instructions(command):
    """Instructions the program ran in user space, or None where perf cannot count them."""
    if shutil.which("perf") is None:
        return None
    done = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u", "--"] + command,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in done.stderr.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
            return int(fields[0])
    return None


def best_of_three(runs):
    best = {name: float("inf") for name in runs}
    for _ in range(3):
        for name, (command, output) in runs.items():
            best[name] = min(best[name], run(command, output))
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    workbook_rows = int(sys.argv[3]) if len(sys.argv) > 3 else 200_000
    plan = os.path.abspath(os.path.join(build, "plan", "vantrel-plan"))
    naive = os.path.abspath(os.path.join(build, "bench", "plan_naive"))
    script = os.path.join(HERE, "plan_script.py")
    with tempfile.TemporaryDirectory() as work:
        sheet = os.path.join(work, "distinct.csv")
        generate(sheet, rows)
        out = os.path.join(work, "out.csv")
        runs = {
            "naive C program": ([naive, sheet, out], out),
            "vantrel-plan": ([plan, sheet, "-o", out], out),
            "python3 csv script": ([sys.executable, script, sheet, out], out),
        }
        times = best_of_three(runs)
        counts = {name: instructions(command) for name, (command, _) in runs.items()}

        office = shutil.which("soffice")
        book_times = None
        if office is not None:
            # LibreOffice with a profile of its own, so it neither waits for nor disturbs another.
            profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
            lo = [office, profile, "--headless"]
            book_csv = os.path.join(work, "book.csv")
            generate(book_csv, workbook_rows)
            subprocess.run(lo + ["--infilter=CSV:44,34,76,1", "--convert-to", "xlsx",
                                 "--outdir", work, book_csv],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            book = os.path.join(work, "book.xlsx")
            converted = os.path.join(work, "converted")
            os.mkdir(converted)
            out_book = os.path.join(work, "out.xlsx")
            book_times = best_of_three({
                "vantrel-plan": ([plan, book, "-o", out_book], out_book),
                "LibreOffice to CSV": (lo + ["--convert-to", "csv", "--outdir", converted, book],
                                       os.path.join(converted, "book.csv")),
            })

    print(f"{rows} distinct rows, CSV to CSV, best of three")
    for name, seconds in times.items():
        count = counts[name]
        extra = f"  {count / 1e9:8.2f} G instructions" if count else ""
        print(f"  {name:22s} {seconds:8.2f} s{extra}")
    plan_s = times["vantrel-plan"]
    print(f"  vantrel-plan / naive C program    {plan_s / times['naive C program']:6.2f} x"
          "   (target at most 1.0)")
    print(f"  python3 script / vantrel-plan     {times['python3 csv script'] / plan_s:6.2f} x"
          "   (target at least 8)")
    if counts["vantrel-plan"] and counts["naive C program"]:
        print(f"  instructions, vantrel-plan / naive C "
              f"{counts['vantrel-plan'] / counts['naive C program']:6.2f} x")
    if book_times is None:
        print("soffice not found: the workbook comparison is left out")
        return
    print(f"{workbook_rows} distinct rows, .xlsx, best of three")
    for name, seconds in book_times.items():
        print(f"  {name:22s} {seconds:8.2f} s")
    print(f"  vantrel-plan (.xlsx to .xlsx) / LibreOffice (.xlsx to CSV) "
          f"{book_times['vantrel-plan'] / book_times['LibreOffice to CSV']:6.2f} x")


if __name__ == "__main__":
    main()
