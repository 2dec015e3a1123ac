#!/usr/bin/env python3
"""vantrel-plan reading workbooks, beside the programs planners already have and beside a floor
of its own, on 200,000 rows all different (plan_peers.py's order book), saved by LibreOffice as
.xlsx and as .ods:

  - vantrel-plan .xlsx to CSV and to .xlsx, .ods to CSV, and the same rows as CSV to CSV;
  - LibreOffice (soffice --headless --convert-to csv, with a profile of its own) and Gnumeric
    (ssconvert) converting the same workbooks to CSV;
  - the floor: plan_xml_floor, zlib inflating the sheet parts and an XML reader scanning them,
    summing the numbers, nothing else; once with libexpat, once with the reader vantrel-plan
    reads with; and unzip -p of the parts;
  - vantrel-plan's peak memory, and the same at a tenth of the rows.

Each program runs ROUNDS times (default 5), the runs interleaved, and the best time counts.
Prints the table and the ratios from one run.

    bench/plan_workbooks.py [BUILD_DIR] [ROWS] [ROUNDS]    (default build/release, 200000, 5)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from plan_peers import generate  # noqa: E402  the same distinct rows


def measure(command, output):
    """Wall seconds and peak resident memory (MiB) of one run writing `output` (removed first,
    the disk given time to write everything out, as in plan_peers.py)."""
    if output and os.path.exists(output):
        os.remove(output)
    os.sync()
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    errors = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if code not in (0, 1):
        sys.exit(f"{command[0]} failed with status {code}: {errors}")
    if output and not os.path.exists(output):
        sys.exit(f"{command[0]} wrote no {output}: {errors}")
    return seconds, usage.ru_maxrss / 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 200_000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    plan = os.path.abspath(os.path.join(build, "plan", "vantrel-plan"))
    floor = os.path.abspath(os.path.join(build, "bench", "plan_xml_floor"))
    office = shutil.which("soffice")
    gnumeric = shutil.which("ssconvert")
    if office is None:
        sys.exit("soffice not found: it makes the workbooks")
    with tempfile.TemporaryDirectory() as work:
        # LibreOffice with a profile of its own, so it neither waits for nor disturbs another;
        # making the workbooks starts it once, so no timed run makes the profile.
        profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
        lo = [office, profile, "--headless"]
        books = {}
        for count, stem in ((rows, "book"), (rows // 10, "tenth")):
            sheet = os.path.join(work, stem + ".csv")
            generate(sheet, count)
            for kind in ("xlsx", "ods"):
                subprocess.run(lo + ["--infilter=CSV:44,34,76,1", "--convert-to", kind,
                                     "--outdir", work, sheet],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            books[stem] = {kind: os.path.join(work, f"{stem}.{kind}")
                           for kind in ("csv", "xlsx", "ods")}
        book = books["book"]
        out = os.path.join(work, "out")
        os.mkdir(out)
        csv_out = os.path.join(out, "out.csv")
        xlsx_out = os.path.join(out, "out.xlsx")
        converted = os.path.join(work, "converted")
        os.mkdir(converted)
        runs = {
            "vantrel-plan .xlsx → CSV": ([plan, book["xlsx"], "-o", csv_out], csv_out),
            "vantrel-plan .xlsx → .xlsx": ([plan, book["xlsx"], "-o", xlsx_out], xlsx_out),
            "vantrel-plan .ods → CSV": ([plan, book["ods"], "-o", csv_out], csv_out),
            "vantrel-plan, the rows as CSV → CSV": ([plan, book["csv"], "-o", csv_out], csv_out),
            f"vantrel-plan .xlsx → CSV, {rows // 10} rows":
                ([plan, books["tenth"]["xlsx"], "-o", csv_out], csv_out),
            "LibreOffice .xlsx → CSV": (lo + ["--convert-to", "csv", "--outdir", converted,
                                              book["xlsx"]], os.path.join(converted, "book.csv")),
            "LibreOffice .ods → CSV": (lo + ["--convert-to", "csv", "--outdir", converted,
                                             book["ods"]], os.path.join(converted, "book.csv")),
        }
        if gnumeric is not None:
            gn_out = os.path.join(converted, "gnumeric.csv")
            runs["Gnumeric ssconvert .xlsx → CSV"] = ([gnumeric, book["xlsx"], gn_out], gn_out)
            runs["Gnumeric ssconvert .ods → CSV"] = ([gnumeric, book["ods"], gn_out], gn_out)
        runs.update({
            "floor .xlsx: zlib + expat": ([floor, "expat", book["xlsx"]], None),
            "floor .ods: zlib + expat": ([floor, "expat", book["ods"]], None),
            "floor .xlsx: zlib + its own reader": ([floor, "stream", book["xlsx"]], None),
            "floor .ods: zlib + its own reader": ([floor, "stream", book["ods"]], None),
            "unzip -p of the .xlsx sheet parts": (
                ["unzip", "-p", book["xlsx"], "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"],
                None),
        })
        results = {name: (float("inf"), 0.0) for name in runs}
        for _ in range(rounds):
            for name, (command, output) in runs.items():
                seconds, mib = measure(command, output)
                best, peak = results[name]
                results[name] = (min(best, seconds), max(peak, mib))
        sizes = {kind: os.path.getsize(book[kind]) for kind in ("csv", "xlsx", "ods")}
        parts = subprocess.run(["unzip", "-l", book["xlsx"]], capture_output=True, text=True)

    base = results["vantrel-plan .xlsx → CSV"][0]
    print(f"{rows} distinct rows, best of {rounds} interleaved rounds; .xlsx {sizes['xlsx'] / 1e6:.1f}"
          f" MB, .ods {sizes['ods'] / 1e6:.1f} MB, CSV {sizes['csv'] / 1e6:.1f} MB")
    for line in parts.stdout.splitlines():
        if "sheet1.xml" in line or "sharedStrings.xml" in line:
            print(f"  {line.split()[-1]}: {int(line.split()[0]) / 1e6:.1f} MB of XML")
    print(f"  {'program':44s} {'wall s':>8s} {'× .xlsx→CSV':>12s} {'peak MiB':>9s}")
    for name, (seconds, mib) in results.items():
        print(f"  {name:44s} {seconds:8.2f} {seconds / base:12.2f} {mib:9.1f}")

    def ratio(label, a, b, target):
        note = f"   ({target})" if target else ""
        print(f"  {label:58s} {results[a][0] / results[b][0]:6.2f} x{note}")

    print("ratios")
    ratio(".xlsx → CSV / floor .xlsx (zlib + expat)", "vantrel-plan .xlsx → CSV",
          "floor .xlsx: zlib + expat", "target at most 1.5")
    ratio(".xlsx → CSV / floor .xlsx (zlib + its own reader)", "vantrel-plan .xlsx → CSV",
          "floor .xlsx: zlib + its own reader", "the reader's own floor")
    ratio("LibreOffice .xlsx → CSV / vantrel-plan .xlsx → CSV", "LibreOffice .xlsx → CSV",
          "vantrel-plan .xlsx → CSV", "target at least 4")
    ratio(".xlsx → .xlsx / floor .xlsx (zlib + expat)", "vantrel-plan .xlsx → .xlsx",
          "floor .xlsx: zlib + expat", "target at most 2 × 1.5")
    ratio(".xlsx → .xlsx / .xlsx → CSV", "vantrel-plan .xlsx → .xlsx",
          "vantrel-plan .xlsx → CSV", "what writing .xlsx adds")
    ratio(".ods → CSV / floor .ods (zlib + expat)", "vantrel-plan .ods → CSV",
          "floor .ods: zlib + expat", "as .xlsx: at most 1.5")
    ratio("LibreOffice .ods → CSV / vantrel-plan .ods → CSV", "LibreOffice .ods → CSV",
          "vantrel-plan .ods → CSV", "as .xlsx: at least 4")
    if gnumeric is not None:
        ratio("Gnumeric .xlsx → CSV / vantrel-plan .xlsx → CSV",
              "Gnumeric ssconvert .xlsx → CSV", "vantrel-plan .xlsx → CSV", "")
    tenth = results[f"vantrel-plan .xlsx → CSV, {rows // 10} rows"][1]
    print(f"  {'peak memory .xlsx → CSV, all rows / a tenth':58s} "
          f"{results['vantrel-plan .xlsx → CSV'][1] / tenth:6.2f}     (target about 1)")


if __name__ == "__main__":
    main()
