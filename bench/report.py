#!/usr/bin/env python3
"""Writes the performance report from the runs of scripts/bench-report.

Usage: report.py RESULTS_DIR REPORT.md CASES.csv

RESULTS_DIR holds run-1/ and run-2/, each the CSV output of several
processes of bench/pixel_bench (one file a process), machine.txt (one
"key: value" a line) and last/, the report being replaced (its .md and
.csv, as scripts/bench-report found them), if there was one. A run's
figure is the median over its processes of each process's own: for a hot
case the median over the rounds of the ratio of the two times in the same
round, for a cold one the ratio of the two fastest rounds. Every goal is judged on both runs, met only when both
meet it, and printed beside how far the two runs moved apart and how far
the figures moved from the report being replaced: its CSV for the goals,
its kernel-set table for that table. Where that report measured the same
sources ("sources:" in both), the move is the noise a second report meets,
and the verdicts count it.

Whatever lies between the markers TOOL_BEGIN and TOOL_END in the existing
report is written again, markers included, at the end of the new one.
"""
import csv
import glob
import math
import os
import statistics
import sys

RUNS = (1, 2)
CACHES = ("hot", "cold")
COMPOSES = ("compose", "compose-flip", "mask", "mask-flip")
# Same-layout compositions a composition is gated by, in the same rounds.
SAME_LAYOUT = ("strings", "memcpy", "libyuv", "opencv")
# The peers from other libraries, none of which may be faster.
LIBRARIES = ("libyuv", "opencv")
# A composition's limit over its gate: GATE_LOW_T up to GATE_FEW_THREADS
# threads, GATE_HIGH_T above.
GATE_FEW_THREADS = 2
GATE_LOW_T, GATE_HIGH_T = 1.05, 1.10
FLIP_FLOOR_MAX = 1.05
TOOL_BEGIN = "<!-- tool:begin -->"
TOOL_END = "<!-- tool:end -->"
PEER_NAMES = {"strings": "string calls", "memcpy": "memcpy/fill", "libyuv": "libyuv",
              "opencv": "OpenCV", "copy": "contiguous copy", "floor": "floor"}


def read_process(path):
    """(case, cache, variant, threads) -> seconds of every round; meta;
    case -> the thread counts at which the routine streams its stores."""
    times, meta, streams = {}, {}, {}
    with open(path) as f:
        for row in csv.reader(f):
            if row[0] == "meta":
                meta[row[1]] = row[2]
            elif row[0] == "time":
                _, case, cache, variant, threads, seconds = row
                times[(case, cache, variant, int(threads))] = [float(s) for s in seconds.split()]
            elif row[0] == "streams":
                streams[row[1]] = {int(t) for t in row[2].split()}
    return times, meta, streams


class Run:
    """The processes of one run."""

    def __init__(self, folder):
        paths = sorted(glob.glob(os.path.join(folder, "*.csv")))
        if not paths:
            sys.exit(f"report.py: no process output in {folder}")
        loaded = [read_process(p) for p in paths]
        self.processes = [times for times, _, _ in loaded]
        self.meta = loaded[0][1]
        self.streams = loaded[0][2]

    def has(self, key):
        return all(key in p for p in self.processes)

    def time(self, key):
        """Seconds a frame: the median over processes of the median round
        (hot) or the fastest (cold)."""
        pick = min if key[1] == "cold" else statistics.median
        return statistics.median(pick(p[key]) for p in self.processes)

    def ratio(self, num, den):
        """num's time over den's, keys of the same case and cache."""
        def of(p):
            if num[1] == "cold":
                return min(p[num]) / min(p[den])
            return statistics.median(a / b for a, b in zip(p[num], p[den]))
        return statistics.median(of(p) for p in self.processes)


class Reported:
    """One run of the report this one replaces, as its CSV tells it: the
    routine's time over each variant's, case by case. Stands in for a Run
    wherever a goal's figure is read."""

    def __init__(self, rows, column):
        self.ratios = {}
        for row in rows:
            if row.get(column):
                key = (row["case"], row["cache"], row["variant"], int(row["threads"]))
                self.ratios[key] = float(row[column])

    def has(self, key):
        return key in self.ratios

    def ratio(self, num, den):
        assert num[2] == "brissel", "the CSV holds the routine's time over the others'"
        return self.ratios[den]


def last_report(path):
    """Both runs of the report at `path` (its CSV), or None where there is
    none or it has no ratios."""
    if not os.path.exists(path):
        return None
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    runs = [Reported(rows, f"routine over it run {n}") for n in RUNS]
    return runs if all(r.ratios for r in runs) else None


def disturbed_share(run):
    """The share of rounds that took more than twice the fastest of their
    case, variant and thread count in the same process: rounds in which a
    worker lost its CPU to another program, which no statistic here makes
    good once they are as many as the rest."""
    slow = total = 0
    for process in run.processes:
        for rounds in process.values():
            fastest = min(rounds)
            slow += sum(1 for r in rounds if r > 2 * fastest)
            total += len(rounds)
    return slow / total if total else 0.0


def keys_of(run):
    return sorted({k for p in run.processes for k in p})


def routine_of(case):
    return case.split("/")[0]


def form_of(case):
    return case.split("/")[1]


def geomean(values):
    values = list(values)
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def moved(a, b):
    return abs(b / a - 1)


def p90(values):
    values = sorted(values)
    return values[min(len(values) - 1, int(math.ceil(0.9 * len(values))) - 1)] if values else 0


def short(case, threads=None):
    routine, form, size, stride = case.split("/")
    name = f"{routine} {form} {size.split('x')[1]}p {stride}"
    return name if threads is None else f"{name} T={threads}"


def kernel_cases(run, cache):
    """(case, threads) of the routine's figures in the main cases."""
    return sorted({(k[0], k[3]) for k in keys_of(run)
                   if k[1] == cache and k[2] == "brissel" and "/" in k[0]
                   and not k[0].startswith("loaded/")})


def over_fastest(run, case, cache, threads, peers):
    """The routine over the fastest of `peers` timed in the case; None where
    none was."""
    ours = (case, cache, "brissel", threads)
    ratios = [run.ratio(ours, k) for k in ((case, cache, p, threads) for p in peers)
              if run.has(k)]
    return max(ratios) if ratios else None


def gate_ratio(run, case, cache, threads):
    """The composition over the best same-layout composition of its rounds."""
    return over_fastest(run, case, cache, threads, SAME_LAYOUT)


def library_ratio(run, case, cache, threads):
    return over_fastest(run, case, cache, threads, LIBRARIES)


def floor_ratio(run, case, cache, threads):
    floor = (case, cache, "floor", threads)
    return run.ratio((case, cache, "brissel", threads), floor) if run.has(floor) else None


# Goals: (text, the cases it holds, figure of a case, limit of a case).
GOALS = [
    (f"Composition within {GATE_LOW_T:.2f}x of the best same-layout composition, "
     f"T=1-{GATE_FEW_THREADS}",
     lambda c, t: routine_of(c) in COMPOSES and t <= GATE_FEW_THREADS, gate_ratio,
     lambda t: GATE_LOW_T),
    (f"Composition within {GATE_HIGH_T:.2f}x of the best same-layout composition, "
     f"T>{GATE_FEW_THREADS}",
     lambda c, t: routine_of(c) in COMPOSES and t > GATE_FEW_THREADS, gate_ratio,
     lambda t: GATE_HIGH_T),
    ("No peer faster (" + ", ".join(PEER_NAMES[p] for p in LIBRARIES) + "), flips and compositions",
     lambda c, t: True, library_ratio, lambda t: 1.0),
    (f"Flip within {FLIP_FLOOR_MAX:.2f}x of the read-and-write-back floor",
     lambda c, t: routine_of(c) == "flip", floor_ratio, lambda t: FLIP_FLOOR_MAX),
]


class Verdict:
    """One goal in one cache, judged on both runs.

    worst: per run, (case, threads) of the figure furthest over its limit,
    and that figure. moved: how far each case's figure moved between the
    runs; since_last: between the mean of both runs here and in the last
    report, or None without one. A case is over its limit beyond the noise
    when it is so in both runs by more than the 90th percentile of the
    moves between them, or of those since the last report where it measured
    the same sources, whichever is larger. The goal is met when no case is
    over its limit in either run, missed when a case is over it beyond the
    noise, and otherwise within the noise: a second report may find it
    either way."""

    def __init__(self, runs, goal, cache, last, same_sources):
        _, holds, figure, limit = goal
        cases = [k for k in kernel_cases(runs[0], cache) if holds(*k)]

        def figures(run):
            values = {k: figure(run, k[0], cache, k[1]) for k in cases}
            return {k: v for k, v in values.items() if v is not None}

        per_run = [figures(run) for run in runs]
        self.empty = not all(per_run)
        if self.empty:
            return
        common = sorted(set(per_run[0]) & set(per_run[1]))
        self.worst = []
        for f in per_run:
            furthest = max(f, key=lambda k: f[k] / limit(k[1]))
            self.worst.append((furthest, f[furthest]))
        self.moved = [moved(per_run[0][k], per_run[1][k]) for k in common]
        self.since_last = None
        if last:
            before = [figures(run) for run in last]
            kept = [k for k in common if all(k in b for b in before)]
            if kept:
                self.since_last = [moved(geomean(b[k] for b in before),
                                         geomean(f[k] for f in per_run)) for k in kept]
        noise = max(p90(self.moved), p90(self.since_last or []) if same_sources else 0)
        self.over = [k for k in common if any(f[k] > limit(k[1]) for f in per_run)]
        self.beyond = [k for k in self.over
                       if all(f[k] > limit(k[1]) * (1 + noise) for f in per_run)]
        self.met = not self.over

    def text(self):
        if self.met:
            return "met"
        return "**missed**" if self.beyond else "within the noise"


def worst_case(run, key, number):
    case, threads = key
    streamed = "; stores streamed" if threads in run.streams.get(case, ()) else ""
    return f"{short(case, threads)} (run {number}{streamed})"


def goal_lines(runs, last, same_sources):
    lines = ["| goal | cache | run 1 | run 2 | moved: worst, cases p90 | since the last report "
             "| cases over: either run, both beyond the noise | verdict |",
             "|---|---|---|---|---|---|---|---|"]
    worst_cases = []
    for goal in GOALS:
        for cache in CACHES:
            v = Verdict(runs, goal, cache, last, same_sources)
            if v.empty:
                continue
            (w1, f1), (w2, f2) = v.worst
            since = f"{p90(v.since_last):.0%}" if v.since_last else "-"
            if v.since_last and not same_sources:
                since = f"({since}, other sources)"
            lines.append(f"| {goal[0]} | {cache} | {f1:.2f} | {f2:.2f} | "
                         f"{moved(f1, f2):.0%}, {p90(v.moved):.0%} | {since} | "
                         f"{len(v.over)}, {len(v.beyond)} | {v.text()} |")
            worst_cases.append(f"{goal[0]}, {cache}: {worst_case(runs[0], w1, 1)}, "
                               f"{worst_case(runs[1], w2, 2)}")
    return lines, worst_cases


def set_table(runs):
    run1 = runs[0]
    sets = run1.meta["sets"].split()
    active = run1.meta["active"]
    threads = [int(t) for t in run1.meta["threads"].split()]
    ends = sorted({1, threads[-1]})
    columns = [(cache, t) for cache in CACHES for t in ends]
    lines = ["| form | routine | set | " + " | ".join(f"{c} T={t}" for c, t in columns) + " |",
             "|---|---|---|" + "---|" * len(columns)]
    groups = (("flip", ("flip",)), ("composition", COMPOSES))
    for form in ("yc", "yuy2"):
        for group, routines in groups:
            for name in sets:
                if name == "C":
                    continue
                variant = "brissel" if name == active else "set:" + name
                cells = []
                for cache, t in columns:
                    figures = []
                    for run in runs:
                        cases = sorted({k[0] for k in keys_of(run)
                                        if k[1] == cache and k[2] == "set:C" and k[3] == t
                                        and form_of(k[0]) == form
                                        and routine_of(k[0]) in routines})
                        figures.append(geomean(
                            run.ratio((c, cache, "set:C", t), (c, cache, variant, t))
                            for c in cases))
                    cells.append(f"{figures[0]:.2f} · {figures[1]:.2f}")
                lines.append(f"| {form} | {group} | {name} | " + " | ".join(cells) + " |")
    return lines


def set_cells(lines):
    """The cells of a report's kernel-set table: (form, routine, set,
    column) -> the geometric mean of its two runs."""
    header = next((line for line in lines if line.startswith("| form | routine | set |")), None)
    if header is None:
        return {}
    columns = [c.strip() for c in header.strip("|").split("|")][3:]
    cells = {}
    for line in lines[lines.index(header) + 2:]:
        if not line.startswith("|"):
            break
        parts = [c.strip() for c in line.strip("|").split("|")]
        for column, cell in zip(columns, parts[3:]):
            cells[tuple(parts[:3]) + (column,)] = geomean(float(x) for x in cell.split("·"))
    return cells


def set_moves(table, last_lines, same_sources):
    """How far the set table's cells moved from the last report's: a line
    to print under it, or nothing without one."""
    now, before = set_cells(table), set_cells(last_lines)
    moves = {k: moved(before[k], now[k]) for k in now
             if k in before and math.isfinite(before[k] * now[k])}
    if not moves:
        return []
    worst = max(moves, key=moves.get)
    sources = "the same sources" if same_sources else "other sources"
    return ["", f"Moved since the last report ({sources}): {p90(list(moves.values())):.0%} "
            f"(90th percentile of the cells), {moves[worst]:.0%} at worst ({' '.join(worst)})."]


def peer_table(run, routines, peers):
    threads = [int(t) for t in run.meta["threads"].split()]
    lines = ["| form | cache | T | " + " | ".join(PEER_NAMES[p] for p in peers) + " |",
             "|---|---|---|" + "---|" * len(peers)]
    for form in ("yc", "yuy2"):
        for cache in CACHES:
            for t in threads:
                cells = []
                for peer in peers:
                    ratios = [run.ratio((c, cache, "brissel", t), (c, cache, peer, t))
                              for c, tt in kernel_cases(run, cache)
                              if tt == t and form_of(c) == form and routine_of(c) in routines
                              and run.has((c, cache, peer, t))]
                    cells.append(f"{geomean(ratios):.2f} ({max(ratios):.2f})" if ratios else "")
                lines.append(f"| {form} | {cache} | {t} | " + " | ".join(cells) + " |")
    return lines


def pool_lines(runs):
    def both(f):
        return " · ".join(f(run) for run in runs)
    most = runs[0].meta["threads"].split()[-1]
    t = int(most)
    lines = []
    if not runs[0].has(("handover", "hot", "spin", t)):
        return ["- not timed in this trial"]
    lines.append(f"- Hand-over of an empty job at T={t}, back to back: spinning pool "
                 + both(lambda r: f"{r.time(('handover', 'hot', 'spin', t)) * 1e6:.2f}") +
                 " µs; the development host's pool "
                 + both(lambda r: f"{r.time(('handover', 'hot', 'devhost', t)) * 1e6:.2f}") +
                 " µs.")
    for cache in CACHES:
        def devhost_over_spin(run):
            cases = sorted({k[0] for k in keys_of(run) if k[2] == "devhost" and k[1] == cache
                            and routine_of(k[0]) in COMPOSES})
            ratios = [run.ratio((c, cache, "devhost", t), (c, cache, "brissel", t)) for c in cases]
            if not ratios:
                return "not timed"
            return f"{geomean(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})"
        lines.append(f"- The routine through the development host's pool over the same "
                     f"through the spinning pool, 1080p flipped compositions, T={t}, {cache}: "
                     + both(devhost_over_spin) + ".")
    loaded = [k for k in keys_of(runs[0]) if k[0].startswith("loaded/compose")]
    if loaded:
        few, many = sorted(loaded, key=lambda k: k[3])[0], sorted(loaded, key=lambda k: k[3])[-1]
        lines.append(f"- Loaded machine (one busy thread a CPU), the development host's pool, "
                     f"{short(few[0].split('/', 1)[1])} hot: T={many[3]} over T={few[3]} "
                     + both(lambda r: f"{r.ratio(many, few):.2f}") +
                     f"; hand-over at T={t} "
                     + both(lambda r: f"{r.time(('loaded/handover', 'hot', 'devhost', t)) * 1e6:.2f}")
                     + " µs.")
    return lines


def write_cases(runs, path):
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["case", "cache", "threads", "variant", "ms run 1", "ms run 2",
                      "routine over it run 1", "routine over it run 2"])
        for key in keys_of(runs[0]):
            if not runs[1].has(key):
                continue
            case, cache, variant, threads = key
            ours = (case, cache, "brissel", threads)
            row = [case, cache, threads, variant] + [f"{r.time(key) * 1e3:.4f}" for r in runs]
            if variant != "brissel" and all(r.has(ours) for r in runs):
                row += [f"{r.ratio(ours, key):.3f}" for r in runs]
            out.writerow(row)


def tool_section(path):
    if not os.path.exists(path):
        return []
    text = open(path, encoding="utf-8").read()
    if TOOL_BEGIN not in text or TOOL_END not in text:
        return []
    start, end = text.index(TOOL_BEGIN), text.index(TOOL_END) + len(TOOL_END)
    return ["", text[start:end]]


def said_in(lines, key):
    """The value of the "- key: value" line of a report's machine section,
    or of a "key: value" line of machine.txt; None where there is none."""
    for line in lines:
        for prefix in (f"- {key}: ", f"{key}: "):
            if line.startswith(prefix):
                return line[len(prefix):]
    return None


def last_of(lines):
    """On which code and when the report of these lines was run, as far as
    it says: ", code 68c1b74, of 2027-01-05T05:28Z", say, or nothing."""
    code, runs = said_in(lines, "code"), said_in(lines, "runs")
    return (f", code {code}" if code else "") + (f", of {runs.rsplit(', ', 1)[-1]}" if runs else "")


def main():
    results, report, cases_csv = sys.argv[1:4]
    runs = [Run(os.path.join(results, f"run-{n}")) for n in RUNS]
    machine = open(os.path.join(results, "machine.txt"), encoding="utf-8").read().splitlines()
    last_md = os.path.join(results, "last", os.path.basename(report))
    last_lines = (open(last_md, encoding="utf-8").read().splitlines()
                  if os.path.exists(last_md) else [])
    sources = said_in(machine, "sources")
    same_sources = (sources is not None and "dirty" not in sources
                    and sources == said_in(last_lines, "sources"))
    last = last_report(os.path.join(results, "last", os.path.basename(cases_csv)))
    goals, worst = goal_lines(runs, last, same_sources)
    sets = set_table(runs)
    last_name = "the report this one replaced" + last_of(last_lines)
    meta = runs[0].meta
    csv_name = os.path.basename(cases_csv)
    processes = " and ".join(str(len(r.processes)) for r in runs)
    lines = ["# Performance", ""] + goals + [
        "",
        f"Figures: the worst case's time over its gate, run 1 and run 2 of `scripts/bench-report`, "
        f"each the median of {processes} processes of {meta['rounds']} rounds; *moved*: how far "
        f"the worst figure and (90th percentile) each case's figure moved between the two runs; "
        f"*since the last report*: how far each case's figure, the mean of both runs, moved from "
        f"{last_name}, 90th percentile: the noise between reports where both measured the same "
        f"sources, and in parentheses, not counted as noise, where they did not; "
        f"*cases over*: how many cases are over the limit in either run, and how many in both "
        f"runs by more than the noise, the larger of the 90th percentiles that count. *Met*: no case "
        f"over the limit in either run; *missed*: a case over it beyond the noise; *within the "
        f"noise*: neither, so that another report may find it either way. "
        f"Every case, cache and thread count: [{csv_name}]({csv_name}).",
        "",
        "## What each kernel set buys over C",
        "",
        f"C's time over the set's (above 1 is faster), geometric mean over the 1080p cases, "
        f"run 1 · run 2. The routines choose {meta['active']}.",
        "",
    ] + sets + set_moves(sets, last_lines, same_sources) + [
        "",
        "## The routine against its peers",
        "",
        "Time over each peer's in the same rounds, geometric mean (worst) over the cases, run 1. "
        "Compositions (pads with the flip off and on, 720p to 2160p, w+0 and w+3; masks at "
        "1080p w+3) against the same-layout compositions and the contiguous copy of the "
        "output, which is the headroom, not a gate:",
        "",
    ] + peer_table(runs[0], COMPOSES, ("strings", "memcpy", "libyuv", "opencv", "copy")) + [
        "",
        "Flips against the floor (both rows of every pair read and written back) and OpenCV:",
        "",
    ] + peer_table(runs[0], ("flip",), ("floor", "opencv")) + [
        "",
        "Worst case of each goal:",
        "",
    ] + [f"- {line}" for line in worst] + [
        "",
        "## The pool",
        "",
        "Run 1 · run 2.",
        "",
    ] + pool_lines(runs) + [
        "",
        "## How it is measured",
        "",
        "Kernels run through a pool whose threads are pinned to CPUs of their own and spin "
        "between runs for the whole process (`bench/spin_pool.h`); the development host's pool, "
        "whose workers sleep after a millisecond, is timed as a figure of its own. Every case has "
        "rounds of its own for each thread count; each round times every variant once, in an "
        "order drawn anew, so that no variant always starts from the caches that the same other "
        "one left. Every variant that leaves the routine's bytes is checked against it once. "
        f"*Hot*: the variant run untimed for {meta['hot warm-up ms']} ms, so that the frame's lines "
        "settle where it leaves them, then timed back to back for at least "
        f"{meta['hot batch ms']} ms. *Cold*: the frame's lines flushed and a 96 MiB "
        "buffer read through the pool before one run. Compositions add bands of an eighth of "
        "the size on every side (pads), or paint them (masks). The same-layout compositions: "
        "*string calls* (`rep stosw` and `rep movsb` a run), *memcpy/fill* (`memcpy` and "
        "`std::fill_n`), *libyuv* (`SetPlane`/`ARGBRect` and `CopyPlane`), *OpenCV* "
        "(`copyMakeBorder`, `setTo`, `flip`; one thread).",
        "",
        "## Machine",
        "",
    ] + [f"- {line}" for line in machine] + [
        "- rounds disturbed (over twice the fastest of their kind, a worker off its CPU): "
        + " · ".join(f"{disturbed_share(r):.1%}" for r in runs),
        f"- kernel sets: {meta['sets']}",
        f"- compositions write around the caches from {meta['streams from MiB'].replace(' ', ' / ')} "
        f"MiB touched at T={'/'.join(meta['threads'].split())} (`CacheBytesOfThreads` with the "
        f"caches this processor reports)",
    ] + tool_section(report)
    with open(report, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    write_cases(runs, cases_csv)


if __name__ == "__main__":
    main()
