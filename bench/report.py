#!/usr/bin/env python3
"""Writes the performance report from the results of scripts/bench-report.

Usage: report.py RESULTS_DIR REPORT.md PLOT.png

RESULTS_DIR holds pixel_bench-1.json and pixel_bench-2.json (two runs of the
benchmark suite, two processes, Google Benchmark's JSON), timer-linux-N.csv
and timer-wine-N.csv (runs of the plug-in timer of each build, taken in
turns), switch-linux-R.csv and switch-wine-R.csv (the plug-in timer's
benchmark-switch runs of each build, R = 1, 2), switch-before-linux-R.csv
and switch-before-wine-R.csv (the same over the plug-in file as it was
before this round, in turns with the current one in the same process) and machine.txt (what the machine is,
one "key: value" a line).

Every headline goal is judged on both runs of the suite and met only when
both meet it; the report says which goals moved between the runs.

Whatever lies between the markers TOOL_BEGIN and TOOL_END in the existing
report is written again, markers included, at the end of the new one.
"""
import csv
import math
import glob
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

THREADS = (1, 2, 4, 8)
RUNS = (1, 2)
ROUTINES = ("flip", "compose", "compose-flip")
COMPOSES = ("compose", "compose-flip")
FORMS = ("yc", "yuy2")
SIZES = ("1280x720", "1920x1080", "3840x2160")
STRIDES = ("w+0", "w+3")
CACHES = ("cold", "hot")
ROUTINE_NAMES = {
    ("flip", "yc"): "FlipInPlaceYc",
    ("flip", "yuy2"): "FlipInPlaceYuy2",
    ("compose", "yc"): "ComposeBandsYc flip off",
    ("compose", "yuy2"): "ComposeBandsYuy2 flip off",
    ("compose-flip", "yc"): "ComposeBandsYc flip on",
    ("compose-flip", "yuy2"): "ComposeBandsYuy2 flip on",
}
# The copies of a composition's output bytes: memcpy end to end, libyuv's
# CopyPlane and rep movsb row by row. A composition is held to the fastest.
COPIES = ("memcpy", "libyuvcopy", "stringcopy")
COPY_NAMES = {"memcpy": "memcpy", "libyuvcopy": "libyuv CopyPlane",
              "stringcopy": "rep movsb"}

# Goals: (what, limit). A ratio "at most" is met at or below its limit, one
# "at least" at or above it.
FLIP_FLOOR_MAX = 1.05
COMPOSE_MAX = 1.05  # over the fastest copy, hot and cold
COMPOSE_GEOMEAN_MAX = 0.9
HANDOVER_MAX_US = 1.0
LOADED_MAX = 1.0  # loaded composition at 15 threads over at 4
SWITCH_MAX = 1.0  # the benchmark switch now over before
WINE_MAX = 1.2
LOADED_THREADS = (1, 4, 8, 15)
TOOL_BEGIN = "<!-- tool:begin -->"
TOOL_END = "<!-- tool:end -->"


def load_cases(path):
    """Case key (routine, form, size, stride, cache) -> counters in ms; the
    hand-over figures; the slices alone, (routine, form, size, stride,
    threads) -> (slowest slice, slowest slice of what it is held to) in ms;
    the context."""
    with open(path) as f:
        data = json.load(f)
    cases, handover, slices = {}, {}, {}
    for b in data["benchmarks"]:
        name = b["run_name"]
        parts = name.split("/")
        if parts[0] == "slices":
            threads = int(parts[6].split(":")[1])
            slices[tuple(parts[1:5]) + (threads,)] = (b["brissel_slowest"],
                                                      b["held_to_slowest"])
            continue
        if parts[0] in ("handover", "loaded"):
            if b.get("aggregate_name") == "median":
                threads = int(next(p for p in parts
                                   if p.startswith("threads:")).split(":")[1])
                kind = parts[1] if parts[0] == "handover" else \
                    "loaded " + parts[1]
                handover[(kind, threads)] = b["real_time"]
                if "taken_by_caller" in b:
                    handover[(kind + " taken", threads)] = b["taken_by_caller"]
            continue
        cases[tuple(parts[:5])] = b
    return cases, handover, slices, data.get("context", {})


def load_timer(paths):
    """(case, cache, threads) -> the median over the runs of the timer."""
    runs = {}
    for path in paths:
        if not os.path.exists(path):
            continue
        with open(path) as f:
            for r in csv.DictReader(f):
                key = (r["case"], r["cache"], int(r["threads"]))
                runs.setdefault(key, []).append(float(r["milliseconds"]))
    return {key: sorted(v)[len(v) // 2] for key, v in runs.items()}


def load_machine(path):
    machine = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.partition(":")
            machine[key.strip()] = value.strip()
    return machine


def ms(value):
    return "%.3f" % value if value < 10 else "%.1f" % value


def ratio(value):
    return "%.2f" % value


def mark(ok):
    return "met" if ok else "**missed**"


def speedup(case, peer, threads):
    return case[peer + "_t1"] / case["%s_t%d" % (peer, threads)]


def fastest_copy(case, threads):
    """(milliseconds, peer) of the fastest copy of the output at T threads."""
    return min((case["%s_t%d" % (p, threads)], p) for p in COPIES
               if "%s_t%d" % (p, threads) in case)


def limit_time(case, routine, threads):
    """What a routine is held to: the read-and-write-back floor for a flip,
    the fastest copy of its output for a composition."""
    if routine == "flip":
        return case["floor_t%d" % threads]
    return fastest_copy(case, threads)[0]


def each_case(cases, routine, form):
    """(size, stride, cache, counters) of the routine's cases, cold first."""
    for cache in CACHES:
        for size in SIZES:
            for stride in STRIDES:
                c = cases.get((routine, form, size, stride, cache))
                if c is not None:
                    yield size, stride, cache, c


def single_thread_table(cases, routine, form):
    if routine == "flip":
        return flip_table(cases, form)
    head = ["size", "stride", "cache", "brissel ms", "/ fastest copy",
            "reference / fastest", "OpenCV / fastest", "libyuv / fastest",
            "memcpy ms", "CopyPlane ms", "rep movsb ms", "spread"]
    rows = []
    for size, stride, cache, c in each_case(cases, routine, form):
        fastest = fastest_copy(c, 1)[0]
        row = [size, stride, cache, ms(c["brissel_t1"]),
               ratio(c["brissel_t1"] / fastest)]
        row += [ratio(c[peer + "_t1"] / fastest)
                for peer in ("reference", "opencv", "libyuv")]
        row += [ms(c[peer + "_t1"]) for peer in COPIES]
        row.append("%.0f%%" % (100 * c["brissel_t1_spread"]))
        rows.append(row)
    return markdown_table(head, rows)


def flip_table(cases, form):
    peers = ["brissel", "reference", "opencv", "floor"]
    head = ["size", "stride", "cache", "brissel ms", "/ memcpy",
            "reference ms", "/ memcpy", "OpenCV ms", "/ memcpy",
            "floor ms", "/ memcpy", "brissel / floor", "OpenCV / brissel",
            "memcpy ms", "spread"]
    rows = []
    for size, stride, cache, c in each_case(cases, "flip", form):
        memcpy = c["memcpy_t1"]
        row = [size, stride, cache]
        for peer in peers:
            row += [ms(c[peer + "_t1"]), ratio(c[peer + "_t1"] / memcpy)]
        row += [ratio(c["brissel_t1"] / c["floor_t1"]),
                ratio(c["opencv_t1"] / c["brissel_t1"]), ms(memcpy),
                "%.0f%%" % (100 * c["brissel_t1_spread"])]
        rows.append(row)
    return markdown_table(head, rows)


def threads_table(cases, routine, form):
    head = ["size", "stride", "cache"]
    head += ["T=%d ms" % t for t in THREADS]
    head += ["speed-up T=%d (memcpy)" % t for t in THREADS[1:]]
    head += ["/ %s T=%d" % ("floor" if routine == "flip" else "fastest copy", t)
             for t in THREADS]
    rows = []
    for size, stride, cache, c in each_case(cases, routine, form):
        row = [size, stride, cache]
        row += [ms(c["brissel_t%d" % t]) for t in THREADS]
        row += ["%.1f (%.1f)" % (speedup(c, "brissel", t),
                                 speedup(c, "memcpy", t))
                for t in THREADS[1:]]
        row += [ratio(c["brissel_t%d" % t] / limit_time(c, routine, t))
                for t in THREADS]
        rows.append(row)
    return markdown_table(head, rows)


def markdown_table(head, rows):
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join("---" for _ in head) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def goal_cases(cases, routine, cache="cold", sizes=SIZES):
    for form in FORMS:
        for size in sizes:
            for stride in STRIDES:
                key = (routine, form, size, stride, cache)
                if key in cases:
                    yield key, cases[key]


def each_thread_ratio(cases, routines, cache):
    """(label, routine time over what it is held to at the same T) of every
    case of the routines, every size and thread count."""
    return [("%s T=%d" % (label(k), t),
             c["brissel_t%d" % t] / limit_time(c, k[0], t))
            for routine in routines
            for k, c in goal_cases(cases, routine, cache)
            for t in THREADS]


def flip_peer_faster(cases):
    """(label, fastest peer's time over the routine's) of every flip case,
    one thread, hot and cold: above 1 where the routine is the faster."""
    return [("%s (%s)" % (label(k), peer),
             c[peer + "_t1"] / c["brissel_t1"])
            for cache in CACHES
            for k, c in goal_cases(cases, "flip", cache)
            for peer in [min(("opencv", "reference"),
                             key=lambda p: c[p + "_t1"])]]


def compose_peer_faster(cases):
    """(label, peer's time over the routine's) of every composition case:
    libyuv's composition at every thread count, OpenCV at one thread."""
    out = []
    for routine in COMPOSES:
        for cache in CACHES:
            for k, c in goal_cases(cases, routine, cache):
                out.append(("%s T=1 (opencv)" % label(k),
                            c["opencv_t1"] / c["brissel_t1"]))
                out += [("%s T=%d (libyuv)" % (label(k), t),
                         c["libyuv_t%d" % t] / c["brissel_t%d" % t])
                        for t in THREADS]
    return out


def check(values, limit, at_most):
    """(all met, worst value, count met, count) of (label, value) pairs."""
    ok = [(v <= limit) if at_most else (v >= limit) for _, v in values]
    worst = max(values, key=lambda lv: lv[1] if at_most else -lv[1])
    return all(ok), worst, sum(ok), len(ok)


def geomean(values):
    values = list(values)
    return math.exp(sum(math.log(v) for v in values) / len(values))


def label(key):
    return "%s %s %s %s" % (ROUTINE_NAMES[key[:2]], key[2], key[3], key[4])


def switch_ratios(switch, before):
    """(label, now over before) of the benchmark switch at 1080p, 1 and 8
    threads, both forms, both builds, of one run."""
    out = []
    for build in ("linux", "wine"):
        for form in FORMS:
            case = "switch:compose/%s/1920x1080/w+0" % form
            for t in (1, 8):
                key = (case, "hot", t)
                if key in switch[build] and key in before[build]:
                    out.append(("%s %s T=%d" % (BUILD_NAMES[build], form, t),
                                switch[build][key] / before[build][key]))
    return out


BUILD_NAMES = {"linux": "tarvek.so", "wine": "tarvek.auf under Wine"}


def goals(run):
    """One run's goals: dicts with the goal's text, whether it is met, its
    worst case and count, or its mean."""
    cases, handover = run["cases"], run["handover"]
    results = []

    def add(goal, values, limit, at_most, unit=""):
        if not values:
            results.append({"goal": goal, "met": False, "text": "no cases",
                            "worst": None})
            return
        met, worst, n_ok, n = check(values, limit, at_most)
        results.append({"goal": goal, "met": met, "worst": worst[1],
                        "text": "worst %s%s at %s; %d of %d met"
                        % (ratio(worst[1]), unit, worst[0], n_ok, n)})

    def add_mean(goal, values, limit):
        mean = geomean(v for _, v in values)
        results.append({"goal": goal, "met": mean < limit, "worst": mean,
                        "text": "geometric mean %s" % ratio(mean)})

    for cache in CACHES:
        values = each_thread_ratio(cases, COMPOSES, cache)
        add("Composition, %s, flip off and on, T=1 to 8: at most %.2fx the "
            "fastest copy of the output" % (cache, COMPOSE_MAX), values,
            COMPOSE_MAX, True)
        add_mean("Composition, %s: geometric mean below %.1f of the fastest "
                 "copy" % (cache, COMPOSE_GEOMEAN_MAX), values,
                 COMPOSE_GEOMEAN_MAX)
    add("Composition: no peer faster (libyuv at every T, OpenCV at one "
        "thread)", compose_peer_faster(cases), 1.0, False)
    for cache in CACHES:
        add("Flip, %s, T=1 to 8: at most %.2fx the read-and-write-back floor"
            % (cache, FLIP_FLOOR_MAX),
            each_thread_ratio(cases, ("flip",), cache), FLIP_FLOOR_MAX, True)
    add("Flip: no peer faster (OpenCV, C reference), one thread",
        flip_peer_faster(cases), 1.0, False)
    add("Benchmark switch, 1080p, T=1 and 8, both builds: no slower than "
        "before", switch_ratios(run["switch"], run["before"]), SWITCH_MAX, True)
    add("Hand-over per run at 8 threads below %.0f us" % HANDOVER_MAX_US,
        [("ProcessFrame with the benchmark switch",
          handover[("processframe", 8)]),
         ("an empty job through the pool", handover[("pool", 8)])],
        HANDOVER_MAX_US, True, " us")
    loaded = ("loaded compose", 15), ("loaded compose", 4)
    add("Loaded machine: 1080p composition at 15 threads no slower than at 4",
        [("15 threads over 4", handover[loaded[0]] / handover[loaded[1]])]
        if all(k in handover for k in loaded) else [], LOADED_MAX, True)
    linux, wine = run["timers"]
    add("The 32-bit DLL under Wine within %.1fx the Linux build, one thread"
        % WINE_MAX,
        [("%s %s" % (case, cache), wine[(case, cache, 1)] / v)
         for (case, cache, t), v in linux.items()
         if t == 1 and case != "handover" and (case, cache, 1) in wine],
        WINE_MAX, True)
    return results


def goals_table(both):
    rows = [[one["goal"], one["text"], two["text"],
             mark(one["met"] and two["met"])]
            for one, two in zip(*both)]
    return markdown_table(["goal", "run 1", "run 2", "result (both runs)"],
                          rows)


def moved(both):
    """The goals whose result or worst case moved between the runs."""
    out = []
    for one, two in zip(*both):
        if one["worst"] is None or two["worst"] is None:
            continue
        change = two["worst"] / one["worst"]
        if one["met"] != two["met"] or abs(change - 1) > 0.05:
            out.append("- %s: %s in run 1, %s in run 2 (run 2 over run 1: "
                       "%.2f)%s" % (one["goal"], one["text"], two["text"],
                                    change,
                                    "; met in one run only"
                                    if one["met"] != two["met"] else ""))
    return "\n".join(out) if out else "None moved by more than 5%."


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def span(values):
    values = list(values)
    return "%.2f to %.2f" % (min(values), max(values))


def over_limit(cases, routines, limit):
    """label -> (ratio, spread, the routine against itself) of the cases
    of the routines over `limit` times what they are held to at the same
    T."""
    out = {}
    for routine in routines:
        for cache in CACHES:
            for k, c in goal_cases(cases, routine, cache):
                for t in THREADS:
                    r = c["brissel_t%d" % t] / limit_time(c, routine, t)
                    if r > limit:
                        out["%s T=%d" % (label(k), t)] = (
                            r, c["brissel_t%d_spread" % t],
                            difference(c["brissel_t%d" % t],
                                       c["again_t%d" % t]))
    return out


def reasons(runs):
    """Why the goals that are missed are missed, from the same figures:
    the cases over their limit in both runs, worst first, and how many
    were over it in one run only."""
    out = []
    for routines, limit, name in ((COMPOSES, COMPOSE_MAX,
                                   "Composition against the fastest copy"),
                                  (("flip",), FLIP_FLOOR_MAX,
                                   "Flip against the floor")):
        one, two = (over_limit(run["cases"], routines, limit) for run in runs)
        both = sorted(((max(one[k][0], two[k][0]), k) for k in one if k in two),
                      reverse=True)
        single = len(set(one) ^ set(two))
        if not one and not two:
            continue
        shown = ["%s %.2f / %.2f (spread %.0f%% / %.0f%%; itself %.0f%% / "
                 "%.0f%%)"
                 % (k, one[k][0], two[k][0], 100 * one[k][1], 100 * two[k][1],
                    100 * one[k][2], 100 * two[k][2])
                 for _, k in both[:10]]
        out.append(
            "- %s: %d cases over %.2f in both runs, %d in one run only. "
            "Over in both, worst first (run 1 / run 2): %s%s. The spread is "
            "the interquartile range of that case's rounds over their median; "
            "itself, how far the same code timed again in the same rounds "
            "came out from it."
            % (name, len(both), limit, single, "; ".join(shown) or "none",
               "; ..." if len(both) > len(shown) else ""))
    return "\n".join(out)


NOISE_LIMIT = 0.05  # the goals' own margin


def difference(a, b):
    """How far apart two times are, as a fraction of the smaller."""
    return max(a, b) / min(a, b) - 1


def again_differences(cases, cache, threads):
    """The routine against itself (brissel and again, the same code in the
    same rounds) in every case of one cache state at T threads."""
    return [difference(c["brissel_t%d" % threads], c["again_t%d" % threads])
            for routine in ROUTINES
            for _, c in goal_cases(cases, routine, cache)
            if "again_t%d" % threads in c]


def noise_table(runs):
    head = ["cache", "threads", "cases"]
    for number in RUNS:
        head += ["run %d: median difference" % number, "worst",
                 "over %.0f%%" % (100 * NOISE_LIMIT)]
    rows = []
    for cache in CACHES:
        for t in THREADS:
            both = [again_differences(run["cases"], cache, t) for run in runs]
            if not all(both):
                continue
            row = [cache, str(t), str(len(both[0]))]
            for d in both:
                row += ["%.1f%%" % (100 * median(d)), "%.0f%%" % (100 * max(d)),
                        str(sum(v > NOISE_LIMIT for v in d))]
            rows.append(row)
    return markdown_table(head, rows)


def noise_summary(runs):
    """One line: in how many figures the same code, timed twice, differs by
    more than the goals' margin."""
    counts = []
    for run in runs:
        d = [v for cache in CACHES for t in THREADS
             for v in again_differences(run["cases"], cache, t)]
        if not d:
            return ""
        counts.append("%d of %d figures in run %d"
                      % (sum(v > NOISE_LIMIT for v in d), len(d),
                         len(counts) + 1))
    return ("- The same code timed twice in the same rounds (brissel and "
            "again) differs by more than %.0f%%, the goals' margin, in %s "
            "(every case and thread count): there, a case over or under its "
            "limit by that much says nothing of the code. "
            "See \"The same code twice\"." % (100 * NOISE_LIMIT,
                                                " and ".join(counts)))


def run_moves(runs, cache, threads):
    """Every case of one cache state at T threads in both runs: how far the
    routine's time, the time of what it is held to and their ratio moved
    from run 1 to run 2, each as a fraction of the smaller."""
    first, second = (run["cases"] for run in runs)
    moves = []
    for routine in ROUTINES:
        for key, one in goal_cases(first, routine, cache):
            two = second.get(key)
            if two is None:
                continue
            (routine1, limit1), (routine2, limit2) = (
                (c["brissel_t%d" % threads], limit_time(c, routine, threads))
                for c in (one, two))
            moves.append((difference(routine1, routine2),
                          difference(limit1, limit2),
                          difference(routine1 / limit1, routine2 / limit2)))
    return moves


def between_runs_table(runs):
    head = ["cache", "threads", "cases"]
    for what in ("routine", "what it is held to", "their ratio"):
        head += ["%s: median move" % what, "over %.0f%%" % (100 * NOISE_LIMIT)]
    rows = []
    for cache in CACHES:
        for t in THREADS:
            moves = run_moves(runs, cache, t)
            if not moves:
                continue
            row = [cache, str(t), str(len(moves))]
            for column in zip(*moves):
                row += ["%.1f%%" % (100 * median(column)),
                        str(sum(v > NOISE_LIMIT for v in column))]
            rows.append(row)
    return markdown_table(head, rows)


def between_runs_summary(runs):
    """One line: how many figures moved between the runs by more than the
    goals' margin, the routine's own times and what they are held to."""
    moves = [m for cache in CACHES for t in THREADS
             for m in run_moves(runs, cache, t)]
    if not moves:
        return ""
    counts = [sum(v > NOISE_LIMIT for v in column) for column in zip(*moves)]
    return ("- Between the two runs, %d of %d ratios moved by more than "
            "%.0f%%, and the times themselves more often: the routine's in "
            "%d figures, what it is held to in %d. Timing the peers in turns "
            "makes a ratio steadier than either time, not steady. See "
            "\"Between the two runs\"."
            % (counts[2], len(moves), 100 * NOISE_LIMIT, counts[0], counts[1]))


def slice_ratios(run):
    """key -> (slowest slice alone over what it is held to, the whole hot
    run over the same at the same thread count)."""
    out = {}
    for key, (ours, theirs) in sorted(run["slices"].items()):
        routine, form, size, stride, threads = key
        case = run["cases"].get((routine, form, size, stride, "hot"))
        if case is None:
            continue
        whole = case["brissel_t%d" % threads] / limit_time(case, routine,
                                                            threads)
        out[key] = (ours / theirs, whole)
    return out


def slices_table(runs):
    head = ["routine", "form", "size", "stride", "threads",
            "slowest slice alone, run 1 / run 2", "whole run, run 1 / run 2"]
    both = [slice_ratios(run) for run in runs]
    rows = []
    for key in sorted(both[0]):
        routine, form, size, stride, threads = key
        values = [b.get(key) for b in both]
        rows.append([ROUTINE_NAMES[(routine, form)], form, size, stride,
                     str(threads)] +
                    [" / ".join(ratio(v[i]) if v else "-" for v in values)
                     for i in (0, 1)])
    return markdown_table(head, rows)


def slices_reason(runs):
    """How much of the hot multi-thread gap the slices alone account for,
    for flips and for compositions."""
    both = [slice_ratios(run) for run in runs]
    out = []
    for routines, name in ((("flip",), "flips"),
                           (COMPOSES, "flipped compositions")):
        pairs = [v for b in both for k, v in b.items() if k[0] in routines]
        if not pairs:
            continue
        alone, whole = [p[0] for p in pairs], [p[1] for p in pairs]
        out.append(
            "- Hot 720p and 1080p %s at 4 and 8 threads, both runs: the "
            "slowest slice run alone on one thread takes %.2f to %.2f of the "
            "same slice of what it is held to (geometric mean %.2f), the "
            "whole run through the pool %.2f to %.2f (%.2f). The slices alone "
            "are the kernels' own cost; the rest is the run across the "
            "threads (slices of unequal work, hand-over, threads that start "
            "late or share a core). See \"Slices alone\"."
            % (name, min(alone), max(alone), geomean(alone), min(whole),
               max(whole), geomean(whole)))
    return "\n".join(out)


def switch_table(runs):
    head = ["frame", "threads"]
    for build in ("linux", "wine"):
        head += ["%s s, run 1 / run 2" % BUILD_NAMES[build],
                 "before s, run 1 / run 2", "now / before"]
    rows = []
    for (case, cache, t), _ in sorted(runs[0]["switch"]["linux"].items()):
        row = [case.split(":", 1)[1].replace("compose/", ""), str(t)]
        for build in ("linux", "wine"):
            key = (case, cache, t)
            now = [run["switch"][build].get(key) for run in runs]
            was = [run["before"][build].get(key) for run in runs]
            row += [" / ".join("%.3f" % (v / 1e3) if v else "-" for v in now),
                    " / ".join("%.3f" % (v / 1e3) if v else "-" for v in was),
                    " / ".join(ratio(n / w) if n and w else "-"
                               for n, w in zip(now, was))]
        rows.append(row)
    return markdown_table(head, rows)


def both_runs(runs, key, form="%.2f"):
    values = [run["handover"].get(key) for run in runs]
    return " / ".join(form % v if v is not None else "-" for v in values)


def loaded_table(runs):
    head = ["threads", "hand-over, empty job (us)", "taken by the caller",
            "1080p YUY2 composition, hot (ms)"]
    rows = []
    for t in LOADED_THREADS:
        if ("loaded handover", t) not in runs[0]["handover"]:
            continue
        rows.append([str(t), both_runs(runs, ("loaded handover", t)),
                     both_runs(runs, ("loaded handover taken", t), "%.2f"),
                     both_runs(runs, ("loaded compose", t), "%.3f")])
    return markdown_table(head, rows)


def tool_section(report_path):
    """The block between the tool markers of the existing report, markers
    included; the two markers alone where there is none."""
    empty = TOOL_BEGIN + "\n" + TOOL_END + "\n"
    if not os.path.exists(report_path):
        return empty
    with open(report_path) as f:
        text = f.read()
    begin = text.find(TOOL_BEGIN)
    end = text.find(TOOL_END, begin)
    if begin < 0 or end < 0:
        return empty
    return text[begin:end + len(TOOL_END)] + "\n"


def wine_table(linux, wine):
    head = ["case", "cache", "threads", "Linux ms", "Wine ms", "Wine / Linux"]
    rows = []
    for (case, cache, t), v in linux.items():
        w = wine.get((case, cache, t))
        if w is None:
            continue
        if case == "handover":
            rows.append([case + " per run", cache, str(t), "%.2f us" % (v * 1e3),
                         "%.2f us" % (w * 1e3), ratio(w / v)])
        else:
            rows.append([case, cache, str(t), ms(v), ms(w), ratio(w / v)])
    return markdown_table(head, rows)


def handover_table(runs):
    head = ["threads", "ProcessFrame, benchmark switch on (us per run)",
            "empty job through the pool (us)", "taken by the caller"]
    rows = [[str(t), both_runs(runs, ("processframe", t)),
             both_runs(runs, ("pool", t)),
             both_runs(runs, ("pool taken", t), "%.2f")]
            for t in THREADS]
    return markdown_table(head, rows)


def filter_caches(context):
    """The caches and kernels as the filter reads them, from the suite's
    context."""
    mib = lambda key: "%.1f MiB" % (int(context.get(key, 0)) / 2.0 ** 20)
    return ("last level %s, level 2 %s a core; kernels %s"
            % (mib("filter_last_level_cache_bytes"),
               mib("filter_core_cache_bytes"),
               context.get("filter_kernels", "?")))


def rounds(cases):
    counts = {}
    for key, c in cases.items():
        counts.setdefault(key[4], c["iterations"])
    return ", ".join("%d %s" % (counts[cache], cache) for cache in CACHES
                     if cache in counts)


def plot(cases, machine, path):
    peers = [("brissel", "brissel"), ("reference", "reference (C kernels)"),
             ("opencv", "OpenCV"), ("libyuv", "libyuv"),
             ("floor", "read and write back"), ("memcpy", "memcpy"),
             ("libyuvcopy", "libyuv CopyPlane")]
    fig, axes = plt.subplots(3, 2, figsize=(12, 13))
    for ax, (routine, form) in zip(axes.flat, ROUTINE_NAMES):
        for peer, name in peers:
            for stride, style in (("w+0", "-"), ("w+3", ":")):
                points = []
                for size in SIZES:
                    c = cases.get((routine, form, size, stride, "cold"))
                    if c is None or (peer + "_t1") not in c:
                        continue
                    mb = c["frame_bytes"] / 1e6
                    points.append((mb, mb / c[peer + "_t1"]))  # MB/ms = GB/s
                if points:
                    xs, ys = zip(*points)
                    ax.plot(xs, ys, style, marker="o",
                            label=name if stride == "w+0" else None,
                            color=PLOT_COLOURS[peer])
        ax.set_title("%s, cold caches, one thread" % ROUTINE_NAMES[(routine, form)])
        ax.set_xscale("log")
        ticks = [(cases[(routine, form, size, "w+0", "cold")]["frame_bytes"] / 1e6,
                  size) for size in SIZES
                 if (routine, form, size, "w+0", "cold") in cases]
        ax.set_xticks([mb for mb, _ in ticks])
        ax.set_xticklabels(["%s\n%.1f MB" % (size, mb) for mb, size in ticks])
        ax.minorticks_off()
        ax.set_xlabel("frame")
        ax.set_ylabel("throughput (GB/s of frame)")
        ax.grid(True, which="both", alpha=0.3)
    handles, labels = [], []
    for ax in axes.flat:
        for h, l in zip(*ax.get_legend_handles_labels()):
            if l not in labels:
                handles.append(h)
                labels.append(l)
    fig.legend(handles, labels, loc="lower center", ncol=4,
               title="solid: stride = width; dotted: width + 3")
    fig.suptitle("Pixel routines and their peers on %s, %s cores"
                 % (machine.get("processor", "?"), machine.get("cores", "?")))
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    fig.savefig(path, dpi=90)


PLOT_COLOURS = {"brissel": "tab:red", "reference": "tab:orange",
                "opencv": "tab:blue", "libyuv": "tab:green",
                "floor": "tab:gray", "memcpy": "black",
                "libyuvcopy": "tab:purple"}


def load_run(results, number):
    """One run of the suite, with the plug-in timer's turn and the benchmark
    switch of the same number."""
    cases, handover, slices, context = load_cases(
        os.path.join(results, "pixel_bench-%d.json" % number))
    timers = tuple(load_timer([os.path.join(results, "timer-%s-%d.csv"
                                            % (build, number))])
                   for build in ("linux", "wine"))
    switch, before = ({build: load_timer([os.path.join(
        results, "switch-%s%s-%d.csv" % (file, build, number))])
        for build in ("linux", "wine")} for file in ("", "before-"))
    return {"cases": cases, "handover": handover, "slices": slices,
            "context": context,
            "timers": timers, "switch": switch, "before": before}


def main():
    results, report_path, plot_path = sys.argv[1:4]
    runs = [load_run(results, number) for number in RUNS]
    cases, context = runs[0]["cases"], runs[0]["context"]
    linux = load_timer(glob.glob(os.path.join(results, "timer-linux-*.csv")))
    wine = load_timer(glob.glob(os.path.join(results, "timer-wine-*.csv")))
    machine = load_machine(os.path.join(results, "machine.txt"))
    tool = tool_section(report_path)
    plot(cases, machine, plot_path)
    both = [goals(run) for run in runs]

    out = []
    out.append("# Performance\n")
    out.append("Generated by `scripts/bench-report` from two runs of the "
               "benchmark suite (`bench/pixel_bench.cpp`) and of the plug-in "
               "timer (`bench/plugin_timer.cpp`), each run a process of its "
               "own; do not edit by hand.\n")
    out.append("## Machine\n")
    for key in ("processor", "cores", "caches", "memory", "system",
                "compilers", "wine", "load before", "load between",
                "load after"):
        if key in machine:
            out.append("- %s: %s" % (key, machine[key]))
    out.append("- caches as the filter reads them: %s" % filter_caches(context))
    out.append("- one-way core-to-core latency, the first core to each other "
               "one, min / median / max: %s"
               % "; ".join("%s ns (run %d)" % (run["context"].get(
                   "core_to_core_ns", "?").replace(" ", " / "), number)
                   for number, run in zip(RUNS, runs)))
    out.append("- runs: %s" % ", ".join(run["context"].get("date", "?")
                                        for run in runs))
    out.append("")
    out.append("## How it is measured\n")
    out.append(
        "Every case is one benchmark whose rounds run every peer once, in an "
        "order that turns with each round, so that the drift of a shared "
        "machine falls on all peers alike; each figure is the median of "
        "the rounds (%s). Times are per frame. "
        "*Cold*: before each measurement every line of both image buffers "
        "is flushed from all caches, and the threads of the peer's own pool "
        "read a 96 MiB buffer, three times the last-level cache. *Hot*: "
        "untimed runs for 2 ms (two at the least), so that the peer's pool "
        "is awake again, then back-to-back runs. Peers: **brissel** is the "
        "routine with the best kernels the processor has, run through the "
        "development host's worker pool, and **again** the same once more "
        "as a peer of its own (see \"The same code twice\"); **reference** "
        "the same routine on "
        "the plain C kernels; **OpenCV** is `cv::flip(m, m, 0)` in place, "
        "or `cv::copyMakeBorder` with a constant black border (then "
        "`cv::flip` of the result when the flip is on); **libyuv** is the "
        "composition as a user of libyuv writes it (`SetPlane` or "
        "`ARGBRect` for the bands, `CopyPlane` for the picture, a negative "
        "height when flipped; checked byte for byte against the routine "
        "before every case); the **floor** reads both rows of every row "
        "pair and writes them back unchanged, the traffic of an in-place "
        "flip. A composition is held to the **fastest copy** of its output "
        "bytes at the same thread count, the fastest of **memcpy** (the "
        "frame's bytes end to end), libyuv's **CopyPlane** and **rep "
        "movsb**, both row by row in the frame's layout. Compositions add "
        "black bands of an eighth of the size on every side, so that the "
        "composed frame is the size named, with the flip switch off and on "
        "(the host's default). Stride w+3 makes every row start off any "
        "alignment. The spread column is the interquartile range of the "
        "routine's rounds over their median: the noise of that case. *Hot* "
        "is the case inside the editor, where the previous filter has just "
        "written the frame, and the benchmark switch's, which runs the same "
        "frame back to back. The tables after the goals are run 1's."
        % rounds(cases))
    out.append("")
    out.append("## Goals\n")
    out.append("Both pixel forms, both strides, every size (1280x720 to "
               "3840x2160) and thread count (1, 2, 4, 8), each routine held "
               "against its peer at the same thread count. A goal is met "
               "only when both runs meet it.\n")
    out.append(goals_table(both))
    out.append("")
    out.append("Goals that moved between the runs (result, or worst case by "
               "more than 5%):\n")
    out.append(moved(both))
    out.append("")
    why = "\n".join(w for w in (reasons(runs), slices_reason(runs),
                                 noise_summary(runs),
                                 between_runs_summary(runs)) if w)
    if why:
        out.append("Cases over their limit:\n")
        out.append(why)
        out.append("")
    out.append("![throughput against frame size](%s)\n"
               % os.path.basename(plot_path))
    for routine in ROUTINES:
        for form in FORMS:
            name = ROUTINE_NAMES[(routine, form)]
            out.append("## %s, one thread\n" % name)
            out.append("Ratios are to memcpy of the same bytes for flips, to "
                       "the fastest copy of the output for compositions.\n")
            out.append(single_thread_table(cases, routine, form))
            out.append("")
    for routine in ROUTINES:
        for form in FORMS:
            name = ROUTINE_NAMES[(routine, form)]
            out.append("## %s, threads\n" % name)
            out.append("Through the development host's pool. Speed-up over "
                       "one thread, memcpy's in brackets; then the routine's "
                       "time over what it is held to at each thread "
                       "count.\n")
            out.append(threads_table(cases, routine, form))
            out.append("")
    out.append("## Slices alone\n")
    out.append("Each slice of a hot run at 4 and 8 threads run alone on one "
               "thread, back to back, beside the same slice of what the "
               "routine is held to (the floor; the fastest of the three "
               "copies): the slowest slice's time over theirs, and the whole "
               "run through the pool over theirs (from the tables above). "
               "The first is what the run would come to if every thread ran "
               "as fast as one alone.\n")
    out.append(slices_table(runs))
    out.append("")
    out.append("## The same code twice\n")
    out.append("Every case times the routine twice, as two peers in the same "
               "rounds (**brissel** and **again**): the same code on the same "
               "frame through the same pool. How far the two medians lie "
               "apart is what this machine does to one figure by itself; a "
               "goal of %.0f%% can be judged only where it stays well under "
               "that. Differences as a fraction of the smaller of the two; "
               "cases over the margin counted.\n" % (100 * NOISE_LIMIT))
    out.append(noise_table(runs))
    out.append("")
    out.append("## Between the two runs\n")
    out.append("The two runs are two processes, minutes apart. For every "
               "case and thread count: how far the routine's time, the time "
               "of what it is held to (the floor; the fastest copy) and the "
               "ratio of the two moved from run 1 to run 2, as a fraction of "
               "the smaller; figures that moved by more than the goals' "
               "margin counted. A ratio that moves while the routine's own "
               "time stays is the limit moving, not the routine.\n")
    out.append(between_runs_table(runs))
    out.append("")
    out.append("## The benchmark switch\n")
    out.append("What a user of the plug-in sees: `ProcessFrame` with the "
               "benchmark switch on over a composition (bands of an eighth "
               "on every side, stride = width), the 10,000 runs it makes one "
               "after the other over the same frame, and the seconds it "
               "shows in the window caption; the median of up to 5 such "
               "runs, as many as fit in 8 s, in each of the two runs. "
               "*Before*: the plug-in file as it was before this round "
               "(commit %s, built by the report script), loaded by the same "
               "timer beside the current one, the two files' ProcessFrame "
               "calls in turns, case by case.\n"
               % machine.get("plug-in before this round", "?"))
    out.append(switch_table(runs))
    out.append("")
    out.append("## Hand-over\n")
    out.append("Median time per run, Linux build, run 1 / run 2. A run "
               "reaches every worker and its return comes back: two one-way "
               "transfers between cores at the least (Machine).\n")
    out.append(handover_table(runs))
    out.append("")
    out.append("## On a loaded machine\n")
    out.append("The same with one busy thread per core running beside the "
               "pool, so that the machine has more runnable threads than "
               "cores; medians of 9 repetitions, run 1 / run 2. Once its own "
               "call has returned, the pool's caller takes every call whose "
               "worker has not started it, which is how an empty job mostly "
               "ends.\n")
    out.append(loaded_table(runs))
    out.append("")
    out.append("## The shipped DLL under Wine\n")
    out.append("The same routines inside `tarvek.auf` (32-bit, SSE2 baseline, "
               "the best kernels chosen at run time) and `tarvek.so`, reached "
               "through `ProcessFrame` as the editor reaches them and timed "
               "through the development host's runner; in each of two turns "
               "of both builds the median of 31 hot or 15 cold runs, and "
               "here the slower of the two.\n")
    out.append(wine_table(linux, wine))
    out.append("")
    out.append(tool)
    with open(report_path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
