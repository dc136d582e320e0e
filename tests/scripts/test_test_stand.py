#!/usr/bin/env python3
"""scripts/test-stand.sh --check: every instance stages a value of its own, for every instance
count the script allows, and the controller's answer is compared with it as a number (the
controller prints its shortest form: "0.1" for a staged "0.100").

With KELVIX_BIN set to a folder holding kelvix, kelvix-sim and kelvixctl, the check also runs a
stand of 11 instances."""

import os
import re
import struct
import subprocess
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "scripts", "test-stand.sh")
MAX_INSTANCES = 250  # what the script's -n accepts


def script_functions():
    """The shell functions of the script that choose and compare the values."""
    with open(SCRIPT, encoding="utf-8") as f:
        text = f.read()
    found = []
    for name in ("stage_value", "holds_value"):
        m = re.search(r"^%s\(\) \{\n.*?^\}\n" % name, text, re.M | re.S)
        if not m:
            raise AssertionError("scripts/test-stand.sh has no function %s" % name)
        found.append(m.group(0))
    return "".join(found)


def bash(body, stdin=""):
    done = subprocess.run(["bash", "-c", script_functions() + body], input=stdin, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("bash failed: " + done.stderr)
    return done.stdout


def device_answer(text):
    """What the simulator's control port answers for a float parameter that was set to `text`."""
    bits = struct.unpack("<I", struct.pack("<f", float(text)))[0]
    return "ok 0x%08X %g" % (bits, struct.unpack("<f", struct.pack("<I", bits))[0])


class StandValues(unittest.TestCase):
    def setUp(self):
        out = bash('for k in $(seq 1 %d); do stage_value "$k"; echo; done' % MAX_INSTANCES)
        self.values = out.split()

    def test_every_instance_stages_a_value_of_its_own(self):
        self.assertEqual(len(self.values), MAX_INSTANCES)
        stored = [struct.unpack("<f", struct.pack("<f", float(v)))[0] for v in self.values]
        self.assertEqual(len(set(stored)), MAX_INSTANCES, "two instances stage the same value")

    def test_answer_is_compared_as_a_number(self):
        cases = []  # (answer, wanted, expected verdict)
        for k, value in enumerate(self.values):
            cases.append((device_answer(value), value, 1))
            for other in (k + 1, k + 100):
                if 0 <= other < len(self.values):
                    cases.append((device_answer(self.values[other]), value, 0))
        cases += [
            ("error no such parameter", self.values[0], 0),
            ("ok 0x00000000 0", self.values[0], 0),
            ("", self.values[0], 0),
        ]
        stdin = "".join("%s\t%s\n" % (answer, wanted) for answer, wanted, _ in cases)
        out = bash(
            'while IFS=$\'\\t\' read -r answer wanted; do '
            'if holds_value "$answer" "$wanted"; then echo 1; else echo 0; fi; done',
            stdin,
        ).split()
        wrong = [(a, w) for (a, w, verdict), got in zip(cases, out) if int(got) != verdict]
        self.assertEqual(len(out), len(cases))
        self.assertEqual(wrong, [])


@unittest.skipUnless(os.environ.get("KELVIX_BIN"), "KELVIX_BIN is not set")
class StandCheck(unittest.TestCase):
    def test_check_passes_with_more_than_ten_instances(self):
        done = subprocess.run(
            ["bash", SCRIPT, "--bin", os.environ["KELVIX_BIN"], "-n", "11", "--base-port", "47300", "--check"],
            capture_output=True,
            text=True,
            timeout=240,
        )
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("check 10: device 127.0.0.11 holds 0.010", done.stdout)
        self.assertIn("check passed", done.stdout)


if __name__ == "__main__":
    unittest.main()
