#!/usr/bin/env python3
"""vantrel-plan.exe under Wine beside the Linux vantrel-plan, on the same files in the same
rounds: the 200,000-row .xlsx (made by LibreOffice from distinct rows, as plan_workbooks.py
makes it) and the million-row CSV (as plan_bench.py makes it), each written out as CSV and as
.xlsx. One wineserver is kept running for all rounds, as it is on a PC where Wine is used, so a
run pays Wine's start of a process and not its start of the whole system. Prints the best of
the interleaved rounds and the ratios from this one run: of the whole runs, and of the work
alone, each side's start of a program (--version) taken off.

    bench/plan_wine_bench.py [LINUX_BUILD] [WINDOWS_BUILD] [ROUNDS]
        (default build/release, build/windows, 3)
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from plan_bench import generate as generate_jobs  # noqa: E402
from plan_peers import generate as generate_distinct  # noqa: E402
from plan_workbooks import measure  # noqa: E402


def main():
    linux_build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    windows_build = sys.argv[2] if len(sys.argv) > 2 else "build/windows"
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    plan = os.path.abspath(os.path.join(linux_build, "plan", "vantrel-plan"))
    exe = os.path.abspath(os.path.join(windows_build, "plan", "vantrel-plan.exe"))
    wine = shutil.which("wine")
    office = shutil.which("soffice")
    if wine is None or office is None:
        sys.exit("wine and soffice are needed")
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ)
        for folder in ("prefix", "home", "run"):
            os.mkdir(os.path.join(work, folder))
        os.chmod(os.path.join(work, "run"), 0o700)
        env.update(WINEPREFIX=os.path.join(work, "prefix"), HOME=os.path.join(work, "home"),
                   XDG_RUNTIME_DIR=os.path.join(work, "run"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winemenubuilder.exe=d")
        os.environ.update(env)
        subprocess.run([wine, "wineboot", "-i"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        # The server wineboot started ends with its last process; one started while it is still
        # there would find it and end at once, and every run would start Wine's system again.
        subprocess.run(["wineserver", "-w"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        server = subprocess.Popen(["wineserver", "-f", "-p"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            server.wait(timeout=1)
            sys.exit("the wineserver kept for the rounds did not stay")
        except subprocess.TimeoutExpired:
            pass  # running, as it should
        # Wine's own services start with the first program and stay with the server: started
        # here, they hold no pipe of a run's (measure() reads the program's errors to their end).
        subprocess.run([wine, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        try:
            profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
            sheet = os.path.join(work, "book.csv")
            generate_distinct(sheet, 200_000)
            subprocess.run([office, profile, "--headless", "--infilter=CSV:44,34,76,1",
                            "--convert-to", "xlsx", "--outdir", work, sheet],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            book = os.path.join(work, "book.xlsx")
            jobs = os.path.join(work, "jobs.csv")
            generate_jobs(jobs, 1_000_000)
            out = os.path.join(work, "out")
            os.mkdir(out)
            cases = {
                "200,000-row .xlsx → CSV": (book, "out.csv"),
                "200,000-row .xlsx → .xlsx": (book, "out.xlsx"),
                "1,000,000-row CSV → CSV": (jobs, "out.csv"),
                "1,000,000-row CSV → .xlsx": (jobs, "out.xlsx"),
            }
            results = {}
            for _ in range(rounds):
                # A program's start alone, on each side: what Wine adds before any work.
                for side, command in (("linux", [plan, "--version"]),
                                      ("wine", [wine, exe, "--version"])):
                    seconds, _ = measure(command, None)
                    key = ("start", side)
                    results[key] = min(results.get(key, float("inf")), seconds)
                for name, (source, output) in cases.items():
                    written = os.path.join(out, output)
                    for side, command in (("linux", [plan, source, "-o", written]),
                                          ("wine", [wine, exe, source, "-o", written])):
                        seconds, _ = measure(command, written)
                        key = (name, side)
                        results[key] = min(results.get(key, float("inf")), seconds)
        finally:
            subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            server.wait()
    print(f"vantrel-plan.exe under Wine beside vantrel-plan on Linux, best of {rounds} "
          "interleaved rounds")
    start_linux, start_wine = results[("start", "linux")], results[("start", "wine")]
    print(f"  a program's start alone (--version): {start_linux:.3f} s on Linux, "
          f"{start_wine:.3f} s under Wine")
    print(f"  {'':32s} {'Linux s':>8s} {'Wine s':>8s} {'Wine / Linux':>13s} "
          f"{'the work alone':>15s}")
    for name in cases:
        linux, under_wine = results[(name, "linux")], results[(name, "wine")]
        work = (under_wine - start_wine) / (linux - start_linux)
        print(f"  {name:32s} {linux:8.2f} {under_wine:8.2f} {under_wine / linux:10.2f} x"
              f" {work:12.2f} x   (target at most 1.3)")


if __name__ == "__main__":
    main()
