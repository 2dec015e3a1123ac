#!/usr/bin/env python3
"""Fails on any import of a Windows program that Windows 7 SP1 lacks.

    check_imports.py OBJDUMP ALLOWED.txt PROGRAM.exe...

Lists each program's imports with the mingw-w64 objdump (-p), by DLL and name, and compares
them with ALLOWED.txt ("DLL function" a line; '#' starts a comment). Imports by ordinal only
are refused too: nothing says which function they are. Also refuses a program whose headers
ask for a newer system than Windows 7 (6.1).
"""
import re
import subprocess
import sys


def allowed_imports(path):
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if len(line) == 2:
                allowed.add((line[0].upper(), line[1]))
    return allowed


def imports_of(objdump, program):
    text = subprocess.run([objdump, "-p", program], check=True, capture_output=True,
                          text=True).stdout
    found, versions, dll = [], {}, None
    in_imports = False
    for line in text.splitlines():
        if line.startswith("The Import Tables"):
            in_imports = True
        elif line.startswith("The ") and in_imports and "Import" not in line:
            in_imports = False
        header = re.match(r"(Major|Minor)(OperatingSystem|OSystem|Subsystem)Version\s+(\d+)", line)
        if header:
            versions[header.group(1) + header.group(2)] = int(header.group(3))
        if not in_imports:
            continue
        named = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if named:
            dll = named.group(1).upper()
            continue
        entry = re.match(r"\s+[0-9a-f]+\s+(\d+)\s*(\S*)\s*$", line)
        if dll and entry:
            found.append((dll, entry.group(2) or f"ordinal {entry.group(1)}"))
    return found, versions


def main(objdump, allowed_path, programs):
    allowed = allowed_imports(allowed_path)
    failed = False
    for program in programs:
        found, versions = imports_of(objdump, program)
        if not found:
            print(f"{program}: no imports read", file=sys.stderr)
            failed = True
        for dll, name in sorted(set(found) - allowed):
            print(f"{program}: imports {dll} {name}, not known to be in Windows 7 SP1",
                  file=sys.stderr)
            failed = True
        for kind in ("OSystem", "OperatingSystem", "Subsystem"):
            major, minor = versions.get("Major" + kind), versions.get("Minor" + kind)
            if major is not None and (major, minor or 0) > (6, 1):
                print(f"{program}: needs Windows {major}.{minor} ({kind} version)",
                      file=sys.stderr)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
