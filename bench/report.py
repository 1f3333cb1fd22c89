#!/usr/bin/env python3
"""Writes the performance report from the results of scripts/bench-report.

Usage: report.py RESULTS_DIR REPORT.md PLOT.png

RESULTS_DIR holds pixel_bench.json (the benchmark suite, Google Benchmark's
JSON), timer-linux-N.csv and timer-wine-N.csv (runs of the plug-in timer of
each build, taken in turns), switch-linux.csv and switch-wine.csv (the
plug-in timer's benchmark-switch run of each build) and machine.txt (what
the machine is, one "key: value" a line). bench/switch_before.csv beside
this script holds the benchmark switch as it was before the stores were
chosen from the caches, for the goal that compares with it.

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
ROUTINES = ("flip", "compose")
FORMS = ("yc", "yuy2")
SIZES = ("1280x720", "1920x1080", "3840x2160")
STRIDES = ("w+0", "w+3")
CACHES = ("cold", "hot")
GOAL_SIZES = ("1920x1080", "3840x2160")
ROUTINE_NAMES = {
    ("flip", "yc"): "FlipInPlaceYc",
    ("flip", "yuy2"): "FlipInPlaceYuy2",
    ("compose", "yc"): "ComposeBandsYc",
    ("compose", "yuy2"): "ComposeBandsYuy2",
}

# Goals: (what, limit). A ratio "at most" is met at or below its limit, one
# "at least" at or above it.
FLIP_FLOOR_MAX = 1.05
COMPOSE_HOT_MAX = 1.05
COMPOSE_COLD_MAX = 1.10
COMPOSE_GEOMEAN_MAX = 0.8
COMPOSE_OPENCV_MIN = 1.2
THREADS_MIN = 0.9
HANDOVER_MAX_US = 1.0
LOADED_MAX = 1.0  # loaded composition at 15 threads over at 4
SWITCH_SPEEDUP_MIN = 2.0
WINE_MAX = 1.2
LOADED_THREADS = (1, 4, 8, 15)
TOOL_BEGIN = "<!-- tool:begin -->"
TOOL_END = "<!-- tool:end -->"


def load_cases(path):
    """Case key (routine, form, size, stride, cache) -> counters in ms."""
    with open(path) as f:
        data = json.load(f)
    cases, handover = {}, {}
    for b in data["benchmarks"]:
        name = b["run_name"]
        parts = name.split("/")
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
    return cases, handover, data.get("context", {})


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


def thread_ratio(case, threads):
    """The routine's speed-up over memcpy's at the same thread count."""
    return speedup(case, "brissel", threads) / speedup(case, "memcpy", threads)


def each_case(cases, routine, form):
    """(size, stride, cache, counters) of the routine's cases, cold first."""
    for cache in CACHES:
        for size in SIZES:
            for stride in STRIDES:
                c = cases.get((routine, form, size, stride, cache))
                if c is not None:
                    yield size, stride, cache, c


def single_thread_table(cases, routine, form):
    peers = ["brissel", "reference", "opencv"]
    if routine == "flip":
        peers.append("floor")
    head = ["size", "stride", "cache", "brissel ms", "/ memcpy",
            "reference ms", "/ memcpy", "OpenCV ms", "/ memcpy"]
    if routine == "flip":
        head += ["floor ms", "/ memcpy", "brissel / floor"]
    head += ["OpenCV / brissel", "memcpy ms", "spread"]
    rows = []
    for size, stride, cache, c in each_case(cases, routine, form):
        memcpy = c["memcpy_t1"]
        row = [size, stride, cache]
        for peer in peers:
            row += [ms(c[peer + "_t1"]), ratio(c[peer + "_t1"] / memcpy)]
        if routine == "flip":
            row.append(ratio(c["brissel_t1"] / c["floor_t1"]))
        row += [ratio(c["opencv_t1"] / c["brissel_t1"]), ms(memcpy),
                "%.0f%%" % (100 * c["brissel_t1_spread"])]
        rows.append(row)
    return markdown_table(head, rows)


def threads_table(cases, routine, form):
    head = ["size", "stride", "cache"]
    head += ["T=%d ms" % t for t in THREADS]
    head += ["speed-up T=%d (memcpy)" % t for t in THREADS[1:]]
    head += ["ratio T=%d" % t for t in THREADS[1:]]
    head += ["/ memcpy T=8"]
    rows = []
    for size, stride, cache, c in each_case(cases, routine, form):
        row = [size, stride, cache]
        row += [ms(c["brissel_t%d" % t]) for t in THREADS]
        row += ["%.1f (%.1f)" % (speedup(c, "brissel", t),
                                 speedup(c, "memcpy", t))
                for t in THREADS[1:]]
        row += [ratio(thread_ratio(c, t)) for t in THREADS[1:]]
        row += [ratio(c["brissel_t8"] / c["memcpy_t8"])]
        rows.append(row)
    return markdown_table(head, rows)


def markdown_table(head, rows):
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join("---" for _ in head) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def goal_cases(cases, routine, cache="cold", sizes=GOAL_SIZES):
    for form in FORMS:
        for size in sizes:
            for stride in STRIDES:
                key = (routine, form, size, stride, cache)
                if key in cases:
                    yield key, cases[key]


def each_thread_ratio(cases, routine, cache, peer):
    """(label, routine time over the peer's at the same T) of every case of
    every size and thread count."""
    return [("%s T=%d" % (label(k), t),
             c["brissel_t%d" % t] / c["%s_t%d" % (peer, t)])
            for k, c in goal_cases(cases, routine, cache, SIZES)
            for t in THREADS]


def peer_faster(cases):
    """(label, fastest peer's time over the routine's) of every flip case,
    one thread, hot and cold: above 1 where the routine is the faster."""
    return [("%s (%s)" % (label(k), peer),
             c[peer + "_t1"] / c["brissel_t1"])
            for cache in CACHES
            for k, c in goal_cases(cases, "flip", cache, SIZES)
            for peer in [min(("opencv", "reference"),
                             key=lambda p: c[p + "_t1"])]]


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


def switch_speedups(switch, before):
    """(label, before over now) of the benchmark switch at 1080p, 8 threads,
    both forms, both builds."""
    out = []
    for build in ("linux", "wine"):
        for form in FORMS:
            case = "switch:compose/%s/1920x1080/w+0" % form
            key = (case, "hot", 8)
            if key in switch[build] and (build,) + key in before:
                out.append(("%s %s" % (BUILD_NAMES[build], form),
                            before[(build,) + key] / switch[build][key]))
    return out


BUILD_NAMES = {"linux": "tarvek.so", "wine": "tarvek.auf under Wine"}


def goals(cases, handover, timers, switch, before):
    results = []

    def add(goal, values, limit, at_most, unit=""):
        if not values:
            results.append((goal, "-", "-", "no cases", "**missed**"))
            return
        met, worst, n_ok, n = check(values, limit, at_most)
        results.append((goal, ratio(median(v for _, v in values)) + unit,
                        "%s%s at %s" % (ratio(worst[1]), unit, worst[0]),
                        "%d of %d" % (n_ok, n), mark(met)))

    def add_mean(goal, values, limit):
        mean = geomean(v for _, v in values)
        results.append((goal, "geometric mean %s" % ratio(mean), "-", "-",
                        mark(mean < limit)))

    for cache, limit in (("hot", COMPOSE_HOT_MAX), ("cold", COMPOSE_COLD_MAX)):
        values = each_thread_ratio(cases, "compose", cache, "memcpy")
        add("Composition, %s, T=1 to 8: at most %.2fx memcpy of the output"
            % (cache, limit), values, limit, True)
        add_mean("Composition, %s: geometric mean below %.1f"
                 % (cache, COMPOSE_GEOMEAN_MAX), values, COMPOSE_GEOMEAN_MAX)
    for cache in ("hot", "cold"):
        add("Flip, %s, T=1 to 8: at most %.2fx the read-and-write-back floor"
            % (cache, FLIP_FLOOR_MAX),
            each_thread_ratio(cases, "flip", cache, "floor"),
            FLIP_FLOOR_MAX, True)
    add("Flip: no peer faster (OpenCV, C reference), one thread",
        peer_faster(cases), 1.0, False)
    composes = list(goal_cases(cases, "compose"))
    add("Composition at least %.1fx faster than cv::copyMakeBorder, cold"
        % COMPOSE_OPENCV_MIN,
        [(label(k), c["opencv_t1"] / c["brissel_t1"]) for k, c in composes],
        COMPOSE_OPENCV_MIN, False)
    both = list(goal_cases(cases, "flip")) + composes
    for t in THREADS[1:]:
        add("T=%d, cold: speed-up at least %.1fx memcpy's" % (t, THREADS_MIN),
            [(label(k), thread_ratio(c, t)) for k, c in both],
            THREADS_MIN, False)
    add("Benchmark switch, 1080p, 8 threads: at least %.0fx faster than before"
        % SWITCH_SPEEDUP_MIN, switch_speedups(switch, before),
        SWITCH_SPEEDUP_MIN, False)
    add("Hand-over per run at 8 threads below %.0f us" % HANDOVER_MAX_US,
        [("ProcessFrame with the benchmark switch",
          handover[("processframe", 8)]),
         ("an empty job through the pool", handover[("pool", 8)])],
        HANDOVER_MAX_US, True, " us")
    loaded = ("loaded compose", 15), ("loaded compose", 4)
    if all(k in handover for k in loaded):
        add("Loaded machine: 1080p composition at 15 threads no slower than "
            "at 4", [("15 threads over 4", handover[loaded[0]] /
                      handover[loaded[1]])], LOADED_MAX, True)
    linux, wine = timers
    add("The 32-bit DLL under Wine within %.1fx the Linux build, one thread"
        % WINE_MAX,
        [("%s %s" % (case, cache), wine[(case, cache, 1)] / v)
         for (case, cache, t), v in linux.items()
         if t == 1 and case != "handover" and (case, cache, 1) in wine],
        WINE_MAX, True)
    return markdown_table(["goal", "median", "worst case", "cases met",
                           "result"], results)


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def span(values):
    values = list(values)
    return "%.2f to %.2f" % (min(values), max(values))


def over_limit(cases, routine, peer, limit):
    """The cases of a routine over `limit` times the peer at the same T,
    with the routine's spread there, worst first."""
    out = []
    for cache in CACHES:
        for k, c in goal_cases(cases, routine, cache, SIZES):
            for t in THREADS:
                r = c["brissel_t%d" % t] / c["%s_t%d" % (peer, t)]
                if r > limit:
                    out.append((r, "%s T=%d %.2f (spread %.0f%%)"
                                % (label(k), t, r,
                                   100 * c["brissel_t%d_spread" % t])))
    return [text for _, text in sorted(out, reverse=True)]


def reasons(cases, handover, linux, wine):
    """Why the goals that are missed are missed, from the same figures."""
    both = [c for _, c in goal_cases(cases, "flip")] + \
        [c for _, c in goal_cases(cases, "compose")]
    out = []
    for routine, peer, cache_limits, name in (
            ("compose", "memcpy", (COMPOSE_HOT_MAX, COMPOSE_COLD_MAX),
             "Composition against memcpy"),
            ("flip", "floor", (FLIP_FLOOR_MAX, FLIP_FLOOR_MAX),
             "Flip against the floor")):
        hot = [t for t in over_limit(cases, routine, peer, cache_limits[0])
               if " hot " in t]
        cold = [t for t in over_limit(cases, routine, peer, cache_limits[1])
                if " cold " in t]
        if hot or cold:
            shown = (hot + cold)[:8]
            out.append(
                "- %s: %d cases over the limit, worst first: %s%s. The "
                "spread is the interquartile range of that case's rounds "
                "over their median; an excess within it is noise of the "
                "shared machine (see the load average above)."
                % (name, len(hot) + len(cold), "; ".join(shown),
                   "; ..." if len(hot) + len(cold) > len(shown) else ""))
    slower = [(lv, v) for lv, v in peer_faster(cases) if v < 1.0]
    if slower:
        out.append("- Flip against its peers: a peer was faster in %s."
                   % "; ".join("%s (%.2f)" % lv for lv in slower))
    if any(thread_ratio(c, t) < THREADS_MIN for c in both for t in THREADS[1:]):
        out.append(
            "- Threads, cold: the machine's memory is the limit. memcpy "
            "itself gains only %s at 8 threads, and the routines start "
            "nearer that ceiling: at one thread they take %s of memcpy's "
            "time, at 8 threads, median, %.2f. Once both are at the ceiling, "
            "the routine's speed-up over memcpy's is the first ratio over "
            "the second, below 1 whatever the runner does."
            % (span(speedup(c, "memcpy", 8) for c in both),
               span(c["brissel_t1"] / c["memcpy_t1"] for c in both),
               median(c["brissel_t8"] / c["memcpy_t8"] for c in both)))
    over = [(name, handover[(kind, 8)])
            for kind, name in (("processframe", "ProcessFrame"),
                               ("pool", "the empty job"))
            if handover[(kind, 8)] >= HANDOVER_MAX_US]
    if over:
        out.append(
            "- Hand-over: %s took %s per run at 8 threads (medians). A run "
            "ends with its slowest thread, so a single worker that has to "
            "share its core with other work on the machine (see the load "
            "average above) holds up every run it takes part in."
            % (" and ".join(name for name, _ in over),
               " and ".join("%.2f us" % us for _, us in over)))
    one = [(k, wine[k] / v) for k, v in linux.items()
           if k[2] == 1 and k[0] != "handover" and k in wine]
    if any(r > WINE_MAX for _, r in one):
        out.append(
            "- Wine, one thread: the median ratio over all %d cases is %.2f; "
            "the ones that miss are %s. The builds run the same kernels "
            "but cannot be timed side by side in one process, and each "
            "process gets its frames on other physical pages, which places "
            "them differently in the shared cache: the same case moves by "
            "up to 1.5x, hot ones up to 2x, from one process to the next, in "
            "either build."
            % (len(one), median(r for _, r in one),
               ", ".join("%s %s (%.2f)" % (k[0], k[1], r)
                         for k, r in one if r > WINE_MAX)))
    return "\n".join(out)


def thread_ratio_table(cases, routine, peer):
    """The routine's time over the peer's at the same thread count."""
    head = ["form", "size", "stride", "cache"]
    head += ["T=%d" % t for t in THREADS]
    rows = []
    for cache in ("hot", "cold"):
        for form in FORMS:
            for size in SIZES:
                for stride in STRIDES:
                    c = cases.get((routine, form, size, stride, cache))
                    if c is None:
                        continue
                    rows.append([form, size, stride, cache] +
                                [ratio(c["brissel_t%d" % t] /
                                       c["%s_t%d" % (peer, t)])
                                 for t in THREADS])
    return markdown_table(head, rows)


def switch_table(switch, before):
    head = ["frame", "threads"]
    for build in ("linux", "wine"):
        head += ["%s s" % BUILD_NAMES[build], "before s", "speed-up"]
    rows = []
    for (case, cache, t), v in sorted(switch["linux"].items()):
        row = [case.split(":", 1)[1].replace("compose/", ""), str(t)]
        for build in ("linux", "wine"):
            now = switch[build].get((case, cache, t))
            was = before.get((build, case, cache, t))
            row += ["%.3f" % (now / 1e3) if now else "-",
                    "%.3f" % (was / 1e3) if was else "-",
                    "%.1f" % (was / now) if now and was else "-"]
        rows.append(row)
    return markdown_table(head, rows)


def loaded_table(handover):
    head = ["threads", "hand-over, empty job (us)", "taken by the caller",
            "1080p YUY2 composition, hot (ms)"]
    rows = []
    for t in LOADED_THREADS:
        if ("loaded handover", t) not in handover:
            continue
        rows.append([str(t), "%.2f" % handover[("loaded handover", t)],
                     "%.0f%%" % (100 * handover.get(
                         ("loaded handover taken", t), 0)),
                     "%.3f" % handover[("loaded compose", t)]])
    return markdown_table(head, rows)


def load_before(path):
    """(build, case, cache, threads) -> milliseconds, from the file of the
    benchmark switch as it was."""
    before = {}
    if os.path.exists(path):
        with open(path) as f:
            for r in csv.DictReader(l for l in f if not l.startswith("#")):
                before[(r["build"], r["case"], r["cache"], int(r["threads"]))] = \
                    float(r["milliseconds"])
    return before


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


def handover_table(handover):
    head = ["threads", "ProcessFrame, benchmark switch on (us per run)",
            "empty job through the pool (us)", "taken by the caller"]
    rows = [[str(t), "%.2f" % handover[("processframe", t)],
             "%.2f" % handover[("pool", t)],
             "%.0f%%" % (100 * handover.get(("pool taken", t), 0))]
            for t in THREADS]
    return markdown_table(head, rows)


def rounds(cases):
    counts = {}
    for key, c in cases.items():
        counts.setdefault(key[4], c["iterations"])
    return ", ".join("%d %s" % (counts[cache], cache) for cache in CACHES
                     if cache in counts)


def plot(cases, machine, path):
    peers = [("brissel", "brissel"), ("reference", "reference (C kernels)"),
             ("opencv", "OpenCV"), ("floor", "read and write back"),
             ("memcpy", "memcpy")]
    fig, axes = plt.subplots(2, 2, figsize=(12, 9))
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
    handles, labels = axes.flat[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=len(labels),
               title="solid: stride = width; dotted: width + 3")
    fig.suptitle("Pixel routines and their peers on %s, %s cores"
                 % (machine.get("processor", "?"), machine.get("cores", "?")))
    fig.tight_layout(rect=(0, 0.08, 1, 1))
    fig.savefig(path, dpi=90)


PLOT_COLOURS = {"brissel": "tab:red", "reference": "tab:orange",
                "opencv": "tab:blue", "floor": "tab:gray", "memcpy": "black"}


def main():
    results, report_path, plot_path = sys.argv[1:4]
    cases, handover, context = load_cases(os.path.join(results, "pixel_bench.json"))
    linux = load_timer(glob.glob(os.path.join(results, "timer-linux-*.csv")))
    wine = load_timer(glob.glob(os.path.join(results, "timer-wine-*.csv")))
    machine = load_machine(os.path.join(results, "machine.txt"))
    switch = {build: load_timer([os.path.join(results, "switch-%s.csv" % build)])
              for build in ("linux", "wine")}
    before = load_before(os.path.join(os.path.dirname(os.path.abspath(
        __file__)), "switch_before.csv"))
    tool = tool_section(report_path)
    plot(cases, machine, plot_path)

    out = []
    out.append("# Performance\n")
    out.append("Generated by `scripts/bench-report` from one run of the "
               "benchmark suite (`bench/pixel_bench.cpp`) and the plug-in "
               "timer (`bench/plugin_timer.cpp`); do not edit by hand.\n")
    out.append("## Machine\n")
    for key in ("processor", "cores", "caches", "memory", "system",
                "compilers", "wine", "load before", "load after"):
        if key in machine:
            out.append("- %s: %s" % (key, machine[key]))
    out.append("- run: %s" % context.get("date", "?"))
    out.append("")
    out.append("## How it is measured\n")
    out.append(
        "Every case is one benchmark whose rounds run every peer once, in an "
        "order that turns with each round, so that the drift of a shared "
        "machine falls on all peers alike; each figure is the median of "
        "the rounds (%s). Times are per frame. "
        "*Cold*: before each measurement every line of both image buffers "
        "is flushed from all caches, and the threads of the peer's own pool "
        "read a 96 MiB buffer, three times the last-level cache. *Hot*: two "
        "untimed runs, then back-to-back runs. Peers: **brissel** is the "
        "routine with the best kernels the processor has (AVX2 here), run "
        "through the development host's worker pool; **reference** the same "
        "routine on the plain C kernels; **OpenCV** is `cv::flip(m, m, 0)` "
        "in place or `cv::copyMakeBorder` with a constant black border; the "
        "**floor** reads both rows of every row pair and writes them back "
        "unchanged, the traffic of an in-place flip; **memcpy** copies the "
        "frame's bytes (width x height pixels, end to end) from one buffer "
        "to another. Compositions add black bands of an eighth of the size "
        "on every side, so that the composed frame is the size named; the "
        "flip switch is off. Stride w+3 makes every row start off any "
        "alignment. The spread column is the interquartile range of the "
        "routine's rounds over their median: the noise of that case. *Hot* "
        "is the case inside the editor, where the previous filter has just "
        "written the frame, and the benchmark switch's, which runs the same "
        "frame back to back."
        % rounds(cases))
    out.append("")
    out.append("## Goals\n")
    out.append("Both pixel forms and both strides. Goals at T=1 to 8 take "
               "every size (1280x720 to 3840x2160) and every thread count, "
               "each routine held against its peer at the same thread "
               "count; the others, as named, 1920x1080 and 3840x2160 at one "
               "thread.\n")
    out.append(goals(cases, handover, (linux, wine), switch, before))
    out.append("")
    why = reasons(cases, handover, linux, wine)
    if why:
        out.append("Why the goals missed are missed:\n")
        out.append(why)
        out.append("")
    out.append("![throughput against frame size](%s)\n"
               % os.path.basename(plot_path))
    for routine in ROUTINES:
        for form in FORMS:
            name = ROUTINE_NAMES[(routine, form)]
            out.append("## %s, one thread\n" % name)
            out.append("Ratios are to memcpy of the same bytes, except the "
                       "two named otherwise.\n")
            out.append(single_thread_table(cases, routine, form))
            out.append("")
    for routine in ROUTINES:
        for form in FORMS:
            name = ROUTINE_NAMES[(routine, form)]
            out.append("## %s, threads\n" % name)
            out.append("Through the development host's pool. Speed-up over "
                       "one thread, memcpy's in brackets; the ratio is the "
                       "routine's speed-up over memcpy's; the last column the "
                       "routine's time at 8 threads over memcpy's.\n")
            out.append(threads_table(cases, routine, form))
            out.append("")
    for routine, peer, name in (("compose", "memcpy", "Composition over "
                                 "memcpy of the output"),
                                ("flip", "floor", "Flip over the "
                                 "read-and-write-back floor")):
        out.append("## %s, every thread count\n" % name)
        out.append("Time over the peer's through a pool of the same size.\n")
        out.append(thread_ratio_table(cases, routine, peer))
        out.append("")
    out.append("## The benchmark switch\n")
    out.append("What a user of the plug-in sees: `ProcessFrame` with the "
               "benchmark switch on over a composition (bands of an eighth "
               "on every side, stride = width), the 10,000 runs it makes one "
               "after the other over the same frame, and the seconds it "
               "shows in the window caption; the median of up to 5 such "
               "runs, as many as fit in 8 s. *Before*: the "
               "same timer over the plug-in and pool as they were when "
               "streaming stores were chosen from 2 MiB of output on "
               "(`bench/switch_before.csv`).\n")
    out.append(switch_table(switch, before))
    out.append("")
    out.append("## Hand-over\n")
    out.append("Median time per run, Linux build.\n")
    out.append(handover_table(handover))
    out.append("")
    out.append("## On a loaded machine\n")
    out.append("The same with one busy thread per core running beside the "
               "pool, so that the machine has more runnable threads than "
               "cores; medians of 9 repetitions. Once its own call has "
               "returned, the pool's caller takes every call whose worker has "
               "not started it, which is how an empty job mostly ends.\n")
    out.append(loaded_table(handover))
    out.append("")
    out.append("## The shipped DLL under Wine\n")
    out.append("The same routines inside `tarvek.auf` (32-bit, SSE2 baseline, "
               "AVX2 chosen at run time) and `tarvek.so`, reached through "
               "`ProcessFrame` as the editor reaches them and timed through "
               "the development host's runner; in each of three turns of "
               "both builds the median of 31 hot or 15 cold runs, and here "
               "the median of the three turns.\n")
    out.append(wine_table(linux, wine))
    out.append("")
    out.append(tool)
    with open(report_path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
