#!/usr/bin/env python3
"""Builds docs/BENCHMARKS.md from the JSON output of the benchmark programs.

    report.py --results DIR --build-dir BUILD --out docs/BENCHMARKS.md [--mode full|quick]

DIR holds, per benchmark program, NAME.json (its --benchmark_out) and, when it did not run,
NAME.status (one line: why). Each table row sets one figure of ours against a reference
measured in the same run (or a target, marked as such); FIGURES below is the one place that
maps figures to references. Standard library only.
"""

from __future__ import annotations

import argparse
import datetime
import json
import os
import platform
import re
import statistics
import sys
from dataclasses import dataclass
from pathlib import Path

# --- what a figure is read from -----------------------------------------------------------

# Seconds per unit, for the units values are read in and shown in; "%" stands for itself.
UNITS = {"ns": 1e-9, "us": 1e-6, "µs": 1e-6, "ms": 1e-3, "s": 1.0, "%": 1.0}


@dataclass(frozen=True)
class Time:
    """The real time per iteration of a benchmark."""

    binary: str
    benchmark: str


@dataclass(frozen=True)
class Counter:
    """A user counter of a benchmark, in the given unit."""

    binary: str
    benchmark: str
    counter: str
    unit: str


@dataclass(frozen=True)
class Target:
    """A fixed target, not a measurement."""

    value: float
    unit: str


@dataclass(frozen=True)
class Figure:
    name: str
    ours: Time | Counter
    reference: Time | Counter | Target
    reference_is: str  # what the reference stands for
    unit: str  # unit both values are shown in
    meaning: str  # what the ratio ours / reference says


WIRE_1M = "wire time at 1,000,000 baud of the bytes exchanged"
WIRE_BOUND = "1.0 = wire-bound; < 1 = quicker than a 1,000,000 baud line could carry the bytes"


def wire_paced(name: str, benchmark: str) -> Figure:
    """A benchmark of bench_wire_paced: its time against its own counter wire_floor_s."""
    return Figure(name, Time("bench_wire_paced", benchmark),
                  Counter("bench_wire_paced", benchmark, "wire_floor_s", "s"),
                  WIRE_1M + " (counter wire_floor_s)", "ms", WIRE_BOUND)


def side_by_side(name: str, benchmark: str) -> Figure:
    """A request and a bare round trip of the same size, timed in turn in one benchmark."""
    return Figure(name, Counter("bench_link", benchmark, "request_us", "us"),
                  Counter("bench_link", benchmark, "bare_us", "us"),
                  "bare round trip: the same bytes written and read back, no request pipeline", "µs",
                  "1.0 = the request pipeline costs nothing over the bare round trip")


# fmt: off
FIGURES = [
    side_by_side("Request round trip, loopback TCP (\"?IF\", minimal responder)", "BM_Tcp_SideBySide_Responder"),
    side_by_side("Request round trip, pseudo-terminal (\"?IF\", minimal responder)", "BM_Pty_SideBySide_Responder"),
    side_by_side("Request round trip, loopback TCP (\"?IF\", simulator)", "BM_Tcp_SideBySide_Simulator"),
    Figure("Monitor refresh walk (3 bulk reads) over TCP, simulator",
           Time("bench_walk_link", "BM_MonitorRefreshOverTcp"),
           Counter("bench_walk_link", "BM_MonitorRefreshOverTcp", "wire_floor_s", "s"),
           WIRE_1M + " (counted on the connection)", "ms", WIRE_BOUND),
    Figure("Full parameter read walk over TCP, simulator",
           Time("bench_walk_link", "BM_FullReadOverTcp"),
           Counter("bench_walk_link", "BM_FullReadOverTcp", "wire_floor_s", "s"),
           WIRE_1M + " (counted on the connection)", "ms", WIRE_BOUND),
    Figure("Firmware download (3001 HEX lines) over TCP, simulator",
           Counter("bench_firmware", "BM_FirmwareDownload/Tcp", "download_ms", "ms"),
           Counter("bench_firmware", "BM_FirmwareDownload/Tcp", "wire_ms", "ms"),
           WIRE_1M + " (counted on the connection)", "ms", WIRE_BOUND),
    Figure("Firmware download (3001 HEX lines) over a pseudo-terminal, simulator",
           Counter("bench_firmware", "BM_FirmwareDownload/Pty", "download_ms", "ms"),
           Counter("bench_firmware", "BM_FirmwareDownload/Pty", "wire_ms", "ms"),
           WIRE_1M + " (the \"?BS\" request and answer frames)", "ms", WIRE_BOUND),
    Figure("Own processing per firmware frame (CPU)",
           Counter("bench_firmware", "BM_FrameProcessing", "cpu_us_per_frame", "us"),
           Counter("bench_firmware", "BM_FrameProcessing", "wire_us_per_frame", "us"),
           "wire time of one frame at 1,000,000 baud", "µs",
           "share of the line time spent in our code; < 1 = the line, not we, sets the pace"),
    Figure("Sample cache: 540 samples in (index lookup)",
           Time("bench_sample_cache", "BM_CacheAddSample/0"),
           Time("bench_sample_cache", "BM_CacheAddSample/1"),
           "the same samples with a linear scan of all slots", "µs",
           "< 1 = faster than the scan"),
    Figure("INI import from a 1 MiB file (read, 378 look-ups), against its target",
           Time("bench_ini_file", "BM_IniImportLargeFile"),
           Target(100.0, "ms"), "target", "ms", "≤ 1 = within the target"),
    Figure("INI export into a 1 MiB file (read, 378 keys written, saved), against its target",
           Time("bench_ini_file", "BM_IniExportLargeFile"),
           Target(100.0, "ms"), "target", "ms", "≤ 1 = within the target"),
    Figure("Trend chart tick with a full history (sample, append, redraw)",
           Time("bench_view_trend_chart", "BM_ChartTick_FullHistory"),
           Time("bench_view_trend_chart", "BM_ChartReplot_WholeHistory"),
           "replot of the whole history", "ms",
           "< 1 = a tick costs less than replotting everything"),
    Figure("Trend chart tick with a full history, against its target",
           Time("bench_view_trend_chart", "BM_ChartTick_FullHistory"),
           Target(5.0, "ms"), "target", "ms", "≤ 1 = within the target"),
    Figure("Idle connected window, Monitor tab: CPU",
           Counter("bench_view_idle_window", "BM_IdleWindow/0", "cpu_pct_of_core", "%"),
           Target(2.0, "%"), "target: 2 % of one core", "%", "≤ 1 = within the target"),
    Figure("Idle connected window, Chart tab with full history: CPU",
           Counter("bench_view_idle_window", "BM_IdleWindow/1", "cpu_pct_of_core", "%"),
           Target(2.0, "%"), "target: 2 % of one core", "%", "≤ 1 = within the target"),
    wire_paced("Start-up configuration read, paced line", "BM_WireStartupConfigRead"),
    wire_paced("Monitor refresh, paced line", "BM_WireMonitorRefresh"),
    wire_paced("Firmware download, paced line", "BM_WireFirmwareDownload"),
    wire_paced("Lookup-table download, paced line", "BM_WireLutDownload"),
]
# fmt: on


def binaries(figures=FIGURES) -> list[str]:
    """Every benchmark program the table reads, in table order."""
    seen: list[str] = []
    for f in figures:
        for source in (f.ours, f.reference):
            if not isinstance(source, Target) and source.binary not in seen:
                seen.append(source.binary)
    return seen


# --- reading the results ------------------------------------------------------------------

_OPTION = re.compile(r"^(real_time|manual_time|process_time|(min_time|min_warmup_time|iterations|repeats|threads):.*)$")


def base_name(run_name: str) -> str:
    """The benchmark's name without the run options the library appends ("/real_time",
    "/iterations:5", "/min_time:2.000", ...): BM_X/Tcp/min_time:2.000/real_time -> BM_X/Tcp."""
    return "/".join(p for p in run_name.split("/") if not _OPTION.match(p))


@dataclass
class Program:
    status: str  # "ok", or why there are no results ("not built", "failed: ...", ...)
    runs: list[dict]
    context: dict


def load_results(results: Path, names: list[str]) -> dict[str, Program]:
    programs: dict[str, Program] = {}
    for name in names:
        status_file = results / f"{name}.status"
        json_file = results / f"{name}.json"
        status = status_file.read_text().strip() if status_file.exists() else ""
        runs: list[dict] = []
        context: dict = {}
        if json_file.exists():
            try:
                data = json.loads(json_file.read_text())
                runs = data.get("benchmarks", [])
                context = data.get("context", {})
            except (json.JSONDecodeError, OSError) as e:
                status = status or f"failed: unreadable output ({e})"
        programs[name] = Program(status or ("ok" if runs else "failed: no output"), runs, context)
    return programs


class Missing(Exception):
    """A value the table cannot show; the message goes into the cell."""


def _runs_of(programs: dict[str, Program], binary: str, benchmark: str) -> list[dict]:
    program = programs.get(binary)
    if program is None or not program.runs:
        raise Missing(program.status if program else "not run")
    runs = [r for r in program.runs if base_name(r.get("run_name", r.get("name", ""))) == benchmark]
    if not runs:
        raise Missing(f"no benchmark {benchmark}")
    errors = [r for r in runs if r.get("error_occurred")]
    if errors:
        raise Missing("error: " + errors[0].get("error_message", "?"))
    return runs


def _pick(runs: list[dict], read) -> float:
    """The median over repetitions: the library's median when it reported aggregates, else
    the median of the repetitions reported."""
    medians = [r for r in runs if r.get("run_type") == "aggregate" and r.get("aggregate_name") == "median"]
    if medians:
        return read(medians[0])
    iterations = [r for r in runs if r.get("run_type", "iteration") == "iteration"]
    if not iterations:
        raise Missing("no repetition reported")
    return statistics.median(read(r) for r in iterations)


def value(programs: dict[str, Program], source: Time | Counter | Target) -> float:
    """The source's value in seconds (time units) or in its own unit ("%")."""
    if isinstance(source, Target):
        return source.value * UNITS[source.unit]
    runs = _runs_of(programs, source.binary, source.benchmark)
    if isinstance(source, Time):
        return _pick(runs, lambda r: float(r["real_time"]) * UNITS[r.get("time_unit", "ns")])

    def counter(r: dict) -> float:
        if source.counter not in r:
            raise Missing(f"no counter {source.counter}")
        return float(r[source.counter]) * UNITS[source.unit]

    return _pick(runs, counter)


# --- the page -----------------------------------------------------------------------------


def number(x: float) -> str:
    """Three significant digits, no exponent for the ranges the table shows."""
    if x == 0:
        return "0"
    digits = max(0, 2 - int(f"{abs(x):e}".split("e")[1]))
    return f"{x:,.{digits}f}"


@dataclass
class Row:
    figure: str
    ours: str
    reference: str
    reference_is: str
    ratio: str
    meaning: str
    problem: str = ""  # why a value is missing, for the warnings


def rows(programs: dict[str, Program], figures=FIGURES) -> list[Row]:
    out = []
    for f in figures:
        shown: list[str] = []
        values: list[float | None] = []
        problems: list[str] = []
        for source in (f.ours, f.reference):
            try:
                v = value(programs, source)
                values.append(v)
                text = f"{number(v / UNITS[f.unit])} {f.unit}"
                shown.append(text + " (target)" if isinstance(source, Target) else text)
            except Missing as e:
                values.append(None)
                shown.append(f"**{e}**")
                problems.append(str(e))
        ours, ref = values
        ratio = "–" if ours is None or ref is None or ref == 0 else number(ours / ref)
        out.append(Row(f.name, shown[0], shown[1], f.reference_is, ratio, f.meaning, "; ".join(problems)))
    return out


def _cell(text: str) -> str:
    return text.replace("|", "\\|")


def render(programs: dict[str, Program], machine: dict[str, str], mode: str, figures=FIGURES) -> str:
    lines = [
        "# Benchmarks",
        "",
        "Generated by `bash bench/report.sh` — do not edit by hand. Each figure of ours is set against",
        "a reference measured in the same run (or a target, marked as such); ratio = ours / reference.",
        "Values are medians over the repetitions. The loopback channels are not paced, so a",
        "ratio below 1 against the wire time means the line, not the program, would set the pace.",
        "Other work on the machine (see the load average below) slows figure and reference alike",
        "only where both are timed in turn in one benchmark (the round trips); elsewhere it adds noise.",
        "",
        "| Figure | Ours | Reference | Reference is | Ratio | What the ratio means |",
        "|---|---:|---:|---|---:|---|",
    ]
    for r in rows(programs, figures):
        lines.append("| " + " | ".join(_cell(c) for c in (r.figure, r.ours, r.reference, r.reference_is,
                                                              r.ratio, r.meaning)) + " |")
    lines += ["", "## Machine", ""]
    lines += [f"- {k}: {v}" for k, v in machine.items()]
    lines.append(f"- Run: {mode}")
    lines += ["", "## Programs", ""]
    for name, p in programs.items():
        lines.append(f"- `{name}`: {p.status}")
    lines += ["", "## All results", "",
              "Every benchmark the programs ran, with their counters (medians where repeated).", ""]
    for name, p in programs.items():
        if not p.runs:
            continue
        lines += [f"### {name}", "", "| Benchmark | Real time | CPU time | Counters |", "|---|---:|---:|---|"]
        for r in p.runs:
            if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
                continue
            unit = r.get("time_unit", "ns")
            if r.get("error_occurred"):
                times = ["error: " + r.get("error_message", "?"), ""]
            else:
                times = [f"{number(float(r['real_time']))} {unit}", f"{number(float(r['cpu_time']))} {unit}"]
            counters = ", ".join(f"{k} {number(float(v))}" for k, v in r.items() if k not in _STANDARD_KEYS
                                 and isinstance(v, (int, float)) and not isinstance(v, bool))
            lines.append("| " + " | ".join(_cell(c) for c in [r.get("name", "?"), *times, counters]) + " |")
        lines.append("")
    return "\n".join(lines).rstrip() + "\n"


_STANDARD_KEYS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                  "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
                  "aggregate_name", "aggregate_unit", "error_occurred", "error_message", "label"}


# --- the machine --------------------------------------------------------------------------


def _read(path: str) -> str:
    try:
        return Path(path).read_text()
    except OSError:
        return ""


def _cmake_cache(build: Path) -> dict[str, str]:
    cache = {}
    for line in _read(str(build / "CMakeCache.txt")).splitlines():
        m = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line)
        if m:
            cache[m.group(1)] = m.group(2)
    return cache


def machine_info(build: Path, programs: dict[str, Program]) -> dict[str, str]:
    cpu = re.search(r"^model name\s*:\s*(.*)$", _read("/proc/cpuinfo"), re.M)
    mem = re.search(r"^MemTotal:\s*(\d+)", _read("/proc/meminfo"), re.M)
    os_name = re.search(r'^PRETTY_NAME="?([^"\n]*)', _read("/etc/os-release"), re.M)
    cache = _cmake_cache(build)
    compiler = "unknown"
    for f in sorted(build.glob("CMakeFiles/*/CMakeCXXCompiler.cmake")):
        text = f.read_text()
        cid = re.search(r'set\(CMAKE_CXX_COMPILER_ID "([^"]*)"', text)
        ver = re.search(r'set\(CMAKE_CXX_COMPILER_VERSION "([^"]*)"', text)
        if cid and ver:
            compiler = f"{cid.group(1)} {ver.group(1)}"
    qt = "unknown"
    qt_dir = cache.get("Qt6Core_DIR") or cache.get("Qt6_DIR")
    if qt_dir:
        # The version file may delegate to an ...Impl.cmake that holds the number.
        text = "".join(_read(os.path.join(qt_dir, f"Qt6Core{part}.cmake"))
                       for part in ("ConfigVersion", "ConfigVersionImpl"))
        m = re.search(r'set\(PACKAGE_VERSION "([^"]*)"', text)
        if m:
            qt = m.group(1)
    loads = [p.context.get("load_avg") for p in programs.values() if p.context.get("load_avg")]
    # The run's date: when the first program started (the library notes it), else now.
    started = sorted(p.context["date"] for p in programs.values() if p.context.get("date"))
    info = {
        "Date": started[0] if started else datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "CPU": cpu.group(1).strip() if cpu else platform.processor() or "unknown",
        "Cores": str(os.cpu_count()),
        "Memory": f"{int(mem.group(1)) / 1024 / 1024:.1f} GiB" if mem else "unknown",
        "OS": f"{os_name.group(1) if os_name else platform.system()}, kernel {platform.release()}",
        "Compiler": compiler,
        "Build type": cache.get("CMAKE_BUILD_TYPE", "unknown"),
        "Qt": qt,
    }
    build_types = [p.context.get("library_build_type") for p in programs.values() if p.context.get("library_build_type")]
    if build_types:
        info["Benchmark library build"] = build_types[0]
    if loads:
        info["Load average at the start of the first program"] = ", ".join(f"{x:.2f}" for x in loads[0])
    return info


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--results", type=Path, help="directory of NAME.json / NAME.status")
    parser.add_argument("--build-dir", type=Path, default=Path("build"))
    parser.add_argument("--out", type=Path, default=Path("docs/BENCHMARKS.md"))
    parser.add_argument("--mode", default="full")
    parser.add_argument("--list-binaries", action="store_true", help="print the programs the table reads")
    args = parser.parse_args(argv)
    if args.list_binaries:
        print("\n".join(binaries()))
        return 0
    if args.results is None:
        parser.error("--results is needed")
    # The table's programs first, then every other program that left results or a status.
    names = binaries()
    names += sorted({f.stem for f in args.results.glob("*.json")} | {f.stem for f in args.results.glob("*.status")}
                    - set(names))
    programs = load_results(args.results, names)
    page = render(programs, machine_info(args.build_dir, programs), args.mode)
    args.out.write_text(page)
    for r in rows(programs):
        if r.problem:
            print(f"report: WARNING: {r.figure}: {r.problem}", file=sys.stderr)
    print(f"report: wrote {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
