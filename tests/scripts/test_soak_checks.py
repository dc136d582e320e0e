#!/usr/bin/env python3
"""The soak's check of the real-time log (scripts/soak.py): a clean log passes, and every kind
of fault the check exists for is caught and counted where it happens."""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import soak  # noqa: E402

HEADER = "DateTime; ms; Time; id; CH1 Object Temp; CH1 Current; CH1 CtrlV; CH2 Object Temp; CH2 Current; CH2 CtrlV;;"


def data(ms, ident, values=None):
    """A data row at `ms` after 12:00:00 of the counter pattern's sample `ident`."""
    values = values or ["%g" % (ident + k / 10) for k in range(1, 7)]
    return "2026-01-02 12:%02d:%02d;%03d;;%d;%s" % (ms // 60000, ms // 1000 % 60, ms % 1000, ident, ";".join(values))


def lost(ms):
    return "2026-01-02 12:%02d:%02d;%03d;;Connection Lost!" % (ms // 60000, ms // 1000 % 60, ms % 1000)


def skipped(ms):
    return "2026-01-02 12:%02d:%02d;%03d;;Samples Lost!" % (ms // 60000, ms // 1000 % 60, ms % 1000)


def epoch(ms):
    """Seconds since the epoch of the local time `ms` after 2026-01-02 12:00:00."""
    return time.mktime(time.strptime("2026-01-02 12:00:00", "%Y-%m-%d %H:%M:%S")) + ms / 1000


def check(rows, resume_after=()):
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False, newline="") as f:
        f.write(HEADER + "\r\n")
        for r in rows:
            f.write(r + "\r\n")
    try:
        return soak.check_realtime_log(f.name, resume_after)
    finally:
        os.unlink(f.name)


class RealTimeLogCheck(unittest.TestCase):
    KINDS = ("duplicates", "reordered", "unmarked_gaps", "bad_values", "time_backwards")

    def test_clean_log_with_marked_gaps_and_an_index_wrap(self):
        rows = [lost(0), lost(500)]                                   # before the first connection
        rows += [data(1000 + 100 * k, 65530 + k) for k in range(6)]  # 65530 .. 65535
        rows += [data(1600 + 100 * k, k) for k in range(3)]          # wraps to 0
        rows += [lost(2000), lost(2500)]
        rows += [data(3000 + 100 * k, 40 + k) for k in range(4)]     # a jump after the gap
        r = check(rows)
        self.assertEqual((r["rows"], r["gaps"], r["lost_rows"]), (13, 2, 4))
        for kind in self.KINDS:
            self.assertEqual(r[kind], 0, kind)

    def test_each_fault_is_counted_once(self):
        ok = [data(100 * k, 10 + k) for k in range(3)]  # 10, 11, 12 at 0..200 ms
        cases = {
            "duplicates": ok + [data(300, 12)],
            "reordered": ok + [data(300, 11)],
            "unmarked_gaps": ok + [data(300, 20)],
            "bad_values": ok + [data(300, 13, ["13.1", "13.2", "13.3", "12.4", "13.5", "13.6"])],
            "time_backwards": ok + [data(150, 13)],
        }
        for kind, rows in cases.items():
            with self.subTest(kind):
                r = check(rows)
                self.assertEqual(r[kind], 1)
                self.assertEqual(sum(r[k] for k in self.KINDS), 1, r)
                self.assertIn("line 5", r["first_problems"][0])

    def test_a_repeat_after_a_gap_is_still_a_duplicate(self):
        r = check([data(0, 7), data(100, 8), lost(200), data(300, 8)])
        self.assertEqual(r["duplicates"], 1)
        r = check([data(0, 7), data(100, 8), lost(200), data(300, 5)])
        self.assertEqual(r["reordered"], 1)

    def test_skipped_samples_mark_a_gap_and_the_log_must_resume(self):
        rows = [data(100 * k, 10 + k) for k in range(3)] + [skipped(300)]
        rows += [data(5000 + 100 * k, 500 + k) for k in range(3)]
        r = check(rows, [epoch(250), epoch(4000)])
        self.assertEqual((r["rows"], r["gaps"], r["skipped_rows"], r["lost_rows"]), (6, 1, 1, 0))
        for kind in self.KINDS + ("not_resumed",):
            self.assertEqual(r[kind], 0, kind)
        # No row after a fault's end, or the first one too late.
        self.assertEqual(check(rows, [epoch(6000)])["not_resumed"], 1)
        late = rows[:4] + [data(400 + int(1000 * soak.RESUME_BOUND_S), 500)]
        self.assertEqual(check(late, [epoch(300)])["not_resumed"], 1)

    def test_a_value_that_is_not_a_number_is_bad(self):
        r = check([data(0, 7), data(100, 8, ["8.1", "nan", "8.3", "8.4", "8.5", "8.6"])])
        self.assertEqual(r["bad_values"], 1)

    def test_a_row_that_is_no_row(self):
        r = check([data(0, 7), "garbage", data(100, 8)])
        self.assertEqual(r["bad_values"], 1)
        self.assertEqual(r["rows"], 2)


class WrittenValues(unittest.TestCase):
    def test_device_raw_and_read_back_comparison(self):
        current = next(p for p in soak.PARAMS if p.decimals == 3)
        delay = next(p for p in soak.PARAMS if p.decimals == 0)
        self.assertEqual(current.device_raw(1.5), 0x3FC00000)
        self.assertEqual(delay.device_raw(4000), 4000)
        self.assertEqual(current.text(-0.5), "-0.500")
        # The program shows the float32 the device holds in its shortest form.
        self.assertTrue(soak.Soak.same(current, 1.2345678, 1.234568))
        self.assertFalse(soak.Soak.same(current, 1.235, 1.234))
        self.assertFalse(soak.Soak.same(delay, 4001, 4000))


if __name__ == "__main__":
    unittest.main()
