"""The benchmark report's table builder, on a small fixed set of benchmark outputs."""

import json
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))

import report  # noqa: E402

MACHINE = {"CPU": "Test CPU", "Cores": "2"}


def run(name, real_time, unit="us", run_type="iteration", aggregate=None, **counters):
    r = {"name": name + (f"_{aggregate}" if aggregate else ""), "run_name": name, "run_type": run_type,
         "iterations": 100, "real_time": real_time, "cpu_time": real_time, "time_unit": unit, **counters}
    if aggregate:
        r["aggregate_name"] = aggregate
    return r


def aggregates(name, mean, median, unit="us", **counters):
    """The library's aggregates of a repeated benchmark: mean, median, stddev."""
    return [run(name, mean, unit, "aggregate", "mean", **{k: v[0] for k, v in counters.items()}),
            run(name, median, unit, "aggregate", "median", **{k: v[1] for k, v in counters.items()}),
            run(name, 0.5, unit, "aggregate", "stddev", **{k: 0.1 for k in counters})]


# The outputs of one run: bench_link repeated (aggregates only), bench_sample_cache with two
# plain repetitions, bench_firmware with a benchmark that failed, bench_walk_link lacking a
# counter, bench_wire_paced not built, bench_view_trend_chart and bench_view_idle_window not run.
OUTPUTS = {
    "bench_link.json": {"context": {"load_avg": [1.5, 1.0, 0.5]}, "benchmarks": [
        *aggregates("BM_Tcp_SideBySide_Responder/real_time", 90, 80, request_us=(60, 50), bare_us=(30, 20)),
        run("BM_Tcp_BareRoundTrip/real_time", 15),
    ]},
    "bench_sample_cache.json": {"benchmarks": [
        run("BM_CacheAddSample/0", 40, "us"), run("BM_CacheAddSample/0", 20, "us"),
        run("BM_CacheAddSample/0", 30, "us"),
        run("BM_CacheAddSample/1", 1.2, "ms"), run("BM_CacheAddSample/1", 1.2, "ms"),
    ]},
    "bench_firmware.json": {"benchmarks": [
        run("BM_FirmwareDownload/Tcp/min_time:2.000/real_time", 400, "ms", download_ms=300, wire_ms=600),
        {**run("BM_FirmwareDownload/Pty/min_time:2.000/real_time", 0, "ms"), "error_occurred": True,
         "error_message": "simulator"},
    ]},
    "bench_walk_link.json": {"benchmarks": [run("BM_MonitorRefreshOverTcp", 2000, "us", link_us=1500)]},
}
STATUSES = {"bench_wire_paced.status": "not built",
            "bench_view_idle_window.status": "not run (pass --idle)"}


class TableBuilderTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        path = Path(self.dir.name)
        for name, data in OUTPUTS.items():
            (path / name).write_text(json.dumps(data))
        for name, text in STATUSES.items():
            (path / name).write_text(text + "\n")
        self.programs = report.load_results(path, report.binaries())
        self.rows = {r.figure: r for r in report.rows(self.programs)}

    def tearDown(self):
        self.dir.cleanup()

    def row(self, start):
        matches = [r for name, r in self.rows.items() if name.startswith(start)]
        self.assertEqual(len(matches), 1, start)
        return matches[0]

    def test_ratio_uses_the_median_of_the_library_aggregates(self):
        r = self.row("Request round trip, loopback TCP (\"?IF\", minimal responder)")
        self.assertEqual((r.ours, r.reference, r.ratio), ("50.0 µs", "20.0 µs", "2.50"))

    def test_plain_repetitions_give_their_median_and_time_units_are_converted(self):
        r = self.row("Sample cache")
        self.assertEqual((r.ours, r.reference, r.ratio), ("30.0 µs", "1,200 µs", "0.0250"))

    def test_run_options_in_the_name_do_not_hide_a_benchmark(self):
        r = self.row("Firmware download (3001 HEX lines) over TCP")
        self.assertEqual((r.ours, r.reference, r.ratio), ("300 ms", "600 ms", "0.500"))

    def test_missing_values_say_why_and_leave_the_ratio_empty(self):
        cases = [
            ("Firmware download (3001 HEX lines) over a pseudo-terminal", "error: simulator"),
            ("Monitor refresh walk", "no counter wire_floor_s"),
            ("Full parameter read walk", "no benchmark BM_FullReadOverTcp"),
            ("Start-up configuration read, paced line", "not built"),
            ("Lookup-table download, paced line", "not built"),
            ("Idle connected window, Monitor tab", "not run (pass --idle)"),
            ("Trend chart tick with a full history (sample", "failed: no output"),
            ("Request round trip, pseudo-terminal", "no benchmark BM_Pty_SideBySide_Responder"),
        ]
        for figure, why in cases:
            with self.subTest(figure=figure):
                r = self.row(figure)
                self.assertIn(why, r.problem)
                self.assertIn(f"**{why}**", r.ours + r.reference)
                self.assertEqual(r.ratio, "–")

    def test_a_target_is_shown_as_a_target(self):
        r = self.row("Idle connected window, Chart tab")
        self.assertEqual(r.reference, "2.00 % (target)")
        self.assertEqual(r.ours, "**not run (pass --idle)**")

    def test_page_holds_the_table_the_machine_and_every_benchmark_run(self):
        page = report.render(self.programs, MACHINE, "quick")
        table = [line for line in page.splitlines() if line.startswith("| ")]
        self.assertEqual(table[0], "| Figure | Ours | Reference | Reference is | Ratio | What the ratio means |")
        for figure in report.FIGURES:
            self.assertEqual(sum(line.startswith("| " + figure.name + " |") for line in table), 1, figure.name)
        self.assertIn("- CPU: Test CPU", page)
        self.assertIn("- Run: quick", page)
        self.assertIn("- `bench_wire_paced`: not built", page)
        # All results: each benchmark once (medians, not means or deviations), with counters.
        self.assertIn("| BM_Tcp_BareRoundTrip/real_time | 15.0 us | 15.0 us |  |", page)
        self.assertEqual(page.count("BM_Tcp_SideBySide_Responder/real_time_"), 1)
        self.assertIn("request_us 50.0, bare_us 20.0", page)

    def test_paced_line_rows_set_the_time_against_the_wire_floor_counter(self):
        path = Path(self.dir.name)
        (path / "bench_wire_paced.status").unlink()
        (path / "bench_wire_paced.json").write_text(json.dumps({"benchmarks": [
            run("BM_WireMonitorRefresh/real_time", 25, "ms", wire_floor_s=0.02, requests=3, bytes=2000),
            run("BM_WireLutDownload/real_time", 3.5, "s", wire_floor_s=3.0)]}))
        rows = {r.figure: r for r in report.rows(report.load_results(path, ["bench_wire_paced"]))}
        self.assertEqual((rows["Monitor refresh, paced line"].ours, rows["Monitor refresh, paced line"].reference,
                          rows["Monitor refresh, paced line"].ratio), ("25.0 ms", "20.0 ms", "1.25"))
        self.assertEqual(rows["Lookup-table download, paced line"].ratio, "1.17")
        self.assertIn("no benchmark BM_WireStartupConfigRead", rows["Start-up configuration read, paced line"].problem)

    def test_unreadable_output_counts_as_failed(self):
        path = Path(self.dir.name)
        (path / "bench_link.json").write_text('{"benchmarks": [')
        programs = report.load_results(path, ["bench_link"])
        self.assertTrue(programs["bench_link"].status.startswith("failed: unreadable output"))


class NamesAndNumbersTest(unittest.TestCase):
    def test_base_name_drops_only_run_options(self):
        cases = {
            "BM_FirmwareDownload/Tcp/min_time:2.000/real_time": "BM_FirmwareDownload/Tcp",
            "BM_ChartTick_FullHistory/iterations:2000": "BM_ChartTick_FullHistory",
            "BM_CacheAddSample/0": "BM_CacheAddSample/0",
            "BM_IdleWindow/1/iterations:1": "BM_IdleWindow/1",
            "BM_X/repeats:3/threads:2/manual_time": "BM_X",
            "BM_real_time_like/real_timer": "BM_real_time_like/real_timer",
        }
        for run_name, base in cases.items():
            with self.subTest(run_name=run_name):
                self.assertEqual(report.base_name(run_name), base)

    def test_numbers_keep_three_significant_digits(self):
        cases = {0: "0", 0.000123456: "0.000123", 0.5: "0.500", 2.5: "2.50", 42.04: "42.0", 123.4: "123",
                 98765.4: "98,765", -1.5: "-1.50"}
        for x, text in cases.items():
            with self.subTest(x=x):
                self.assertEqual(report.number(x), text)


if __name__ == "__main__":
    unittest.main()
