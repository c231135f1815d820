#!/usr/bin/env python3
"""The long tests' times in tests/schedule.txt, from which a build folder without times of its own
has CTest start the longest first (./dev: seed_schedule, check_schedule, write_schedule).

  schedule.py check SCHEDULE KNOWN        fails when the schedule names a test CTest does not know,
                                          or lists half the rows of a table of tests or more but
                                          not all
  schedule.py seed SCHEDULE COSTS         adds the schedule's times to CTest's cost data for the
                                          tests it holds no time for
  schedule.py write SCHEDULE COSTS KNOWN  rewrites the schedule from the cost data
  schedule.py hint SCHEDULE COSTS KNOWN   names the long tests the schedule leaves out

KNOWN holds the names CTest knows, one a line; COSTS is CTest's cost data (Testing/Temporary/
CTestCostData.txt: a line "name runs seconds" per test, then "---" and the tests that failed last).
"""
import os
import re
import sys
import tempfile

LONG = 1.0  # seconds from which a test goes into the schedule
HINT = 3.0  # seconds from which one left out is named after a run

HEADER = (
    "# Seconds of the tests of a second or more (and of every row of a table half of whose rows are),\n"
    "# for CTest's order on a build folder without times of its own (see ./dev, seed_schedule). Written\n"
    "# by ./dev schedule from the times of whole ./dev test runs; each line: name, runs, seconds.\n"
)


def table_of(name):
    """The table a test is a row of (Prefix/Suite.Test for Prefix/Suite.Test/row), or None."""
    m = re.match(r"^(.*\.[^/]*)/[^/]+$", name)
    return m.group(1) if m else None


def long_tables(known, is_long):
    """The tables of tests at least half of whose rows are long: the schedule lists all their rows,
    so that a row added to one is missed (a table with one slow row among many quick ones lists
    that row alone)."""
    rows, long_rows = {}, {}
    for n in known:
        t = table_of(n)
        if t:
            rows[t] = rows.get(t, 0) + 1
            long_rows[t] = long_rows.get(t, 0) + (1 if is_long(n) else 0)
    return {t for t in rows if 2 * long_rows[t] >= rows[t]}


def plural(n, word):
    return f"{n} {word}" if n == 1 else f"{n} {word}s"


def read_schedule(path):
    out = {}
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            parts = line.split()
            if len(parts) == 3 and not line.startswith("#"):
                out[parts[0]] = line.rstrip("\n")
    return out


def read_costs(path):
    """The cost data's lines per name, and what follows them (the "---" part), as written."""
    times, rest = {}, []
    if os.path.exists(path):
        lines = open(path, encoding="utf-8").read().splitlines()
        for i, line in enumerate(lines):
            if line == "---":
                rest = lines[i:]
                break
            parts = line.split()
            if len(parts) == 3:
                times[parts[0]] = (line, float(parts[2]))
    return times, rest


def read_known(path):
    return [line.strip() for line in open(path, encoding="utf-8") if line.strip()]


def write_whole(path, text):
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(path)), prefix=".schedule-")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.chmod(tmp, 0o644)
    os.replace(tmp, path)


def check(schedule_path, known_path):
    scheduled = read_schedule(schedule_path)
    known = read_known(known_path)
    known_set = set(known)
    unknown = sorted(n for n in scheduled if n not in known_set)
    tables = long_tables(known, scheduled.__contains__)
    missing = sorted(n for n in known if table_of(n) in tables and n not in scheduled)
    if not unknown and not missing:
        return 0
    say = sys.stderr.write
    if unknown:
        say(f"[dev] tests/schedule.txt names {plural(len(unknown), 'test')} CTest does not know:\n")
        say("".join(f"[dev]   {n}\n" for n in unknown))
    if missing:
        say(f"[dev] tests/schedule.txt lists half the rows of their tables or more but leaves out {plural(len(missing), 'test')}:\n")
        say("".join(f"[dev]   {n}\n" for n in missing))
    say("[dev] a build without times of its own would start them last: after a whole ./dev test,\n"
        "[dev] ./dev schedule rewrites the schedule (or mend the lines above by hand)\n")
    return 1


def seed(schedule_path, costs_path):
    times, rest = read_costs(costs_path)
    added = [line for name, line in sorted(read_schedule(schedule_path).items()) if name not in times]
    if not added:
        return 0
    lines = [line for line, _ in times.values()] + added + rest
    os.makedirs(os.path.dirname(os.path.abspath(costs_path)), exist_ok=True)
    write_whole(costs_path, "\n".join(lines) + "\n")
    return 0


def write(schedule_path, costs_path, known_path):
    times, _ = read_costs(costs_path)
    if not times:
        sys.stderr.write("[dev] no test times in the build folder: run ./dev test first\n")
        return 1
    all_known = read_known(known_path)
    known = [n for n in all_known if n in times]
    tables = long_tables(all_known, lambda n: n in times and times[n][1] >= LONG)
    chosen = sorted(n for n in known if times[n][1] >= LONG or table_of(n) in tables)
    unrun = sorted(n for n in all_known if n not in times and table_of(n) in tables)
    if unrun:
        sys.stderr.write(f"[dev] no time for {plural(len(unrun), 'row')} of long tables (run the whole suite): "
                         + " ".join(unrun) + "\n")
        return 1
    text = HEADER + "".join(f"{n} 1 {times[n][1]:.1f}\n" for n in chosen)
    write_whole(schedule_path, text)
    sys.stderr.write(f"[dev] tests/schedule.txt: {len(chosen)} tests\n")
    return 0


def hint(schedule_path, costs_path, known_path):
    scheduled = read_schedule(schedule_path)
    times, _ = read_costs(costs_path)
    left_out = sorted((n for n in read_known(known_path) if n in times and times[n][1] >= HINT and n not in scheduled),
                      key=lambda n: -times[n][1])
    if left_out:
        sys.stderr.write(f"[dev] {plural(len(left_out), 'test')} of {HINT:g} s or more not in tests/schedule.txt "
                         "(a new build starts them last; ./dev schedule after a whole run adds them):\n")
        sys.stderr.write("".join(f"[dev]   {n} {times[n][1]:.1f} s\n" for n in left_out))
    return 0


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    sys.exit({"check": check, "seed": seed, "write": write, "hint": hint}[mode](*args))
