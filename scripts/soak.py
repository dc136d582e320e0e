#!/usr/bin/env python3
"""Fault soak: headless Kelvix against kelvix-sim for a set time.

While it runs, a seeded fault driver injects random faults through the simulator's control
port (silence, dropped or corrupted replies, stale sequence numbers, error answers, delays,
device restarts, closed TCP connections, mangled sample-buffer answers) and now and then
starts a firmware update with a file the program must refuse before sending anything, a remote
client keeps staging, writing and reading back parameters over the remote protocol, and Kelvix
writes its real-time log. At the end the outcome is checked and a summary printed; the exit
status is 0 only when every check passed.

Standard library only. Usually started through scripts/soak.sh.
"""

import argparse
import math
import os
import random
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

# A link must be back this long after the end of a fault.
RECOVERY_BOUND_S = 60.0
# Resident memory may grow at most this much (last quarter's average against the first's).
RSS_BOUND_KB = 10 * 1024
# No fault in the first seconds: the program connects and reads the configuration first.
WARM_UP_S = 20.0
# Replies of the program may take this long at most (a write or read of every parameter
# under faults takes seconds); a longer wait counts as the program not answering.
REPLY_TIMEOUT_S = 120.0


def stamp(t=None):
    t = time.time() if t is None else t
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(t)) + ".%03dZ" % int((t % 1) * 1000)


def float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def float_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


# ---------------------------------------------------------------------------------------------
# Writable parameters the soak changes: safe configuration values (outputs stay as they are)
# with the ranges the values are drawn from, well inside the device's limits.


@dataclass(frozen=True)
class Param:
    name: str          # remote name ("Set Parameter")
    ident: int         # device parameter identifier
    instance: int
    lo: float
    hi: float
    decimals: int      # 0: an integer parameter
    ini_key: str       # value label: the key in an exported configuration
    gettable: bool     # "Get Parameter" knows the name as well

    def draw(self, rng):
        v = round(rng.uniform(self.lo, self.hi), self.decimals)
        return int(v) if self.decimals == 0 else v

    def text(self, value):
        return str(value) if self.decimals == 0 else "%.*f" % (self.decimals, value)

    def device_raw(self, value):
        """The raw 32 bits the device holds for `value`."""
        if self.decimals == 0:
            return int(value) & 0xFFFFFFFF
        return float_bits(value)


PARAMS = [
    Param("Operation.CH1 Output Stage.Set Current", 0x00020004, 1, -2.0, 2.0, 3, "label_PAR_TEC1_Set_I", False),
    Param("Operation.CH2 Output Stage.Set Current", 0x00020004, 2, -2.0, 2.0, 3, "label_PAR_TEC2_Set_I", False),
    Param("Operation.CH1 Output Stage.Set Voltage", 0x00020006, 1, 0.0, 5.0, 2, "label_PAR_TEC1_Set_U", False),
    Param("Operation.CH2 Output Stage.Set Voltage", 0x00020006, 2, 0.0, 5.0, 2, "label_PAR_TEC2_Set_U", False),
    Param("Temperature Control.CH1 Nominal Temperature.Target Object Temp", 0x00020014, 1, 15.0, 35.0, 2,
          "label_PAR_TEMP1_REGUL_NOM", False),
    Param("Expert.Misc.CH1 Output Stage Controller Limit.Error Delay", 0x000200AF, 1, 0, 5000, 0,
          "label_PAR_SUPPLY_LIM_ERR_TIME1", False),
    Param("Expert.Misc.CH2 Output Stage Controller Limit.Error Delay", 0x000200AF, 2, 0, 5000, 0,
          "label_PAR_SUPPLY_LIM_ERR_TIME2", False),
    Param("Expert.Temperature Measurement.CH1 Object.ADC Calibration Gain", 0x02020015, 1, 0.98, 1.02, 4,
          "label_PAR_TO1_ADCADJ_A1", True),
    Param("Expert.Temperature Measurement.CH2 Sink.ADC Calibration Gain", 0x0202000F, 2, 0.98, 1.02, 4,
          "label_PAR_TS2_ADCADJ_A1", True),
]


# ---------------------------------------------------------------------------------------------
# Connections


class ControlPort:
    """The simulator's control port: one command line, one answer line."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.file = self.sock.makefile("rb")
        self.lock = threading.Lock()  # the writer reads values, a timer ends held faults

    def command(self, line):
        with self.lock:
            self.sock.sendall(line.encode() + b"\n")
            answer = self.file.readline().decode(errors="replace").strip()
        if not answer.startswith("ok"):
            raise RuntimeError("simulator refused %r: %s" % (line, answer))
        return answer

    def raw_value(self, ident, instance):
        """The parameter's raw bits as the device holds them."""
        return int(self.command("get %d %d" % (ident, instance)).split()[1], 16)

    def close(self):
        self.sock.close()


class ProgramGone(Exception):
    pass


class Remote:
    """The remote protocol: one message at a time, one persistent connection."""

    def __init__(self, port):
        self.port = port
        self.sock = None
        self.reconnects = 0
        self.slowest = 0.0

    def _connect(self):
        deadline = time.monotonic() + 30
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
                self.sock.settimeout(REPLY_TIMEOUT_S)
                return
            except OSError:
                if time.monotonic() > deadline:
                    raise ProgramGone("the remote port %d does not accept a connection" % self.port)
                time.sleep(0.2)

    def ask(self, *commands):
        """Sends the sub-commands as one message; returns the reply parts."""
        for attempt in (1, 2):
            if self.sock is None:
                self._connect()
            started = time.monotonic()
            try:
                self.sock.sendall((">" + "<".join(commands) + "\r").encode("ascii"))
                data = b""
                while not data.endswith(b"\r\n"):
                    chunk = self.sock.recv(65536)
                    if not chunk:
                        raise ConnectionError("closed by the program")
                    data += chunk
            except socket.timeout:
                raise ProgramGone("no reply to %r within %d s" % (commands, REPLY_TIMEOUT_S))
            except OSError:
                self.sock.close()
                self.sock = None
                self.reconnects += 1
                if attempt == 2:
                    raise ProgramGone("the remote connection broke twice on %r" % (commands,))
                continue
            self.slowest = max(self.slowest, time.monotonic() - started)
            text = data.decode("ascii", errors="replace").rstrip("\r\n")
            return text[text.rfind(">") + 1:].split("<")
        raise AssertionError("unreachable")


# ---------------------------------------------------------------------------------------------
# Processes


def free_loopback_address(rng):
    """A loopback address whose port 50000 is free (the device port the program connects to)."""
    for _ in range(200):
        addr = "127.%d.%d.%d" % (rng.randint(100, 250), rng.randint(0, 255), rng.randint(2, 250))
        with socket.socket() as s:
            try:
                s.bind((addr, 50000))
                return addr
            except OSError:
                continue
    raise RuntimeError("no free loopback address for the simulator")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_line(path, prefix, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(prefix):
                        return line[len(prefix):].strip()
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    return None


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    raise ProgramGone("the program (pid %d) is gone" % pid)


# ---------------------------------------------------------------------------------------------
# Faults


@dataclass
class Fault:
    kind: str
    commands: list           # control commands that start it
    hold_s: float = 0.0      # how long it lasts (0: it hits the next replies only)
    undo: list = field(default_factory=list)  # control commands that end it
    started: float = 0.0
    ended: float = 0.0
    ended_wall: float = None  # when a held fault ended, seconds since the epoch
    recovered: float = None  # when the link was seen up again after its end
    remote: list = field(default_factory=list)  # remote commands that start it


# The kinds a soak injects by default, with their weights; "merge" and "split" (replies doubled
# or preceded by a stale copy, replies in pieces) can be chosen with --kinds.
DEFAULT_KINDS = {"drop": 3, "silence": 2, "delay": 2, "corrupt": 3, "stale": 3, "error": 3, "reset": 2,
                 "reset-tec": 1, "close": 2, "bad-firmware": 1}
EXTRA_KINDS = {"merge": 2, "split": 2}
# Sample-buffer answers mangled for a while (the link stays up): the real-time log must go on
# after it, in order, with any skipped samples marked.
DEFAULT_KINDS["mangle-samples"] = 2
# A real-time log row newer than the end of such a fault must come within this time.
RESUME_BOUND_S = 30.0


def draw_fault(rng, kinds):
    """A fault of a random kind. Every failed request costs the program a reconnection of some
    seconds (one attempt per request over TCP), so counted faults hit at most three replies."""
    kind = rng.choices(list(kinds), weights=list(kinds.values()))[0]
    if kind == "drop":
        return Fault(kind, ["drop %d" % rng.randint(1, 3)])
    if kind == "silence":
        return Fault(kind, ["silent on"], rng.uniform(1, 10), ["silent off"])
    if kind == "delay":
        return Fault(kind, ["delay %d" % rng.randint(50, 1500)], rng.uniform(3, 15), ["delay 0"])
    if kind == "corrupt":
        return Fault(kind, ["corrupt %d" % rng.randint(1, 3)])
    if kind == "stale":
        return Fault(kind, ["stale %d" % rng.randint(1, 3)])
    if kind == "error":
        return Fault(kind, ["error %d %d" % (rng.randint(1, 5), rng.randint(1, 3))])
    if kind == "reset":
        return Fault(kind, ["reset"])  # the device restarts of its own
    if kind == "reset-tec":
        return Fault(kind, [], remote=["Reset TEC"])  # the program resets the device
    if kind == "bad-firmware":
        return Fault(kind, [])  # the remote client starts an update with a file that must be refused
    if kind == "merge":
        return Fault(kind, ["merge %d%s" % (rng.randint(1, 3), rng.choice(["", " before"]))])
    if kind == "split":
        return Fault(kind, ["split %d %d" % (rng.randint(2, 8), rng.randint(1, 20))])
    if kind == "mangle-samples":
        return Fault(kind, ["mangle-samples %d %d" % (rng.randint(5, 60), rng.randint(1, 100000))],
                     rng.uniform(5, 20), ["mangle-samples 0"])
    return Fault(kind, ["close"])


# ---------------------------------------------------------------------------------------------
# Firmware files that must be refused before anything reaches the device


GOOD_RECORD = b":10000000000102030405060708090A0B0C0D0E0F78"
# Lines that cannot be sent as record text: a CR inside the line carrying a whole service frame
# (it would set CH1's target temperature to 100 degrees), a control byte, a NUL, a frame
# character, a byte above ASCII.
BAD_LINES = [
    (b"X\r%000001PS000200140142C80000F50A\rX", "a carriage return inside the line"),
    (b":1000\x01000", "the byte 0x01"),
    (b":10\x00000", "the byte 0x00"),
    (b":10000000#0102", "the frame character '#'"),
    (b":1000\xe4000", "the byte 0xE4"),
]


def bad_firmware_file(rng):
    """Content of a firmware file with one line that cannot be sent, the number of that line
    and the words the refusal must use for it."""
    good = rng.randint(0, 40)
    line, what = rng.choice(BAD_LINES)
    ending = rng.choice([b"\r\n", b"\n"])
    content = b"".join(GOOD_RECORD + ending for _ in range(good)) + line + ending + b":00000001FF" + ending
    return content, good + 1, what


def requests_per_second(control, seconds=3.0):
    """The device requests the program makes per second (its main cycle's pace)."""
    def handled():
        return int(control.command("status").split(" requests ")[1].split()[0])
    first = handled()
    time.sleep(seconds)
    return (handled() - first) / seconds


def check_bad_firmware(soak, fault):
    """Starts an update with a file that must be refused and checks the outcome: the status says
    Error naming the line, the bootloader saw nothing, no parameter of the device changed, and
    the main cycle keeps its pace. Returns (ok, text)."""
    content, line, what = bad_firmware_file(soak.rng_faults)
    path = os.path.join(soak.workdir, "bad-firmware.hex")
    with open(path, "wb") as f:
        f.write(content)
    boot_before = soak.control.command("boot-status")
    values_before = {(p.ident, p.instance): soak.control.raw_value(p.ident, p.instance) for p in PARAMS}
    pace_before = requests_per_second(soak.control)
    started = soak.remote.ask("Bootloader|Start|%s" % path)
    status = soak.remote.ask("Bootloader|Get Status")[0]
    deadline = time.monotonic() + 30
    while not status.startswith("Error|") and time.monotonic() < deadline:
        time.sleep(0.2)
        status = soak.remote.ask("Bootloader|Get Status")[0]
    pace_after = requests_per_second(soak.control)
    boot_after = soak.control.command("boot-status")
    changed = [p.name for p in PARAMS
               if soak.control.raw_value(p.ident, p.instance) != values_before[(p.ident, p.instance)]]
    wanted = "Line %d of the chosen file holds %s" % (line, what)
    problems = []
    if started != ["OK"]:
        problems.append("start answered %r" % started)
    if not status.startswith("Error|") or wanted not in status or "nothing was sent" not in status:
        problems.append("status %r, wanted an error with %r" % (status, wanted))
    if boot_after != boot_before:
        problems.append("the bootloader saw the update: %r -> %r" % (boot_before, boot_after))
    if changed:
        problems.append("device values changed: %s" % ", ".join(changed))
    # A cycle spinning at 1 ms or stuck at 2000 ms is far outside this band.
    if not (pace_before / 3 <= pace_after <= pace_before * 3 + 5):
        problems.append("main cycle pace %.1f requests/s before, %.1f after" % (pace_before, pace_after))
    text = "line %d (%s): %s" % (line, what, "; ".join(problems) if problems else "refused, nothing sent")
    return not problems, text


# ---------------------------------------------------------------------------------------------
# The soak


@dataclass
class WriteRecord:
    param: Param
    value: object
    outcome: str      # confirmed | reported-failed | WRONG | unverified
    detail: str = ""


class Soak:
    def __init__(self, args, ports, kelvix_pid, workdir):
        self.args = args
        self.rng_faults = random.Random(args.seed)
        self.rng_writes = random.Random(args.seed + 1)
        all_kinds = {**DEFAULT_KINDS, **EXTRA_KINDS}
        self.kinds = {k: all_kinds[k] for k in args.kinds.split(",")} if args.kinds else DEFAULT_KINDS
        self.control = ControlPort(ports["control"])
        self.remote = Remote(ports["remote"])
        self.kelvix_pid = kelvix_pid
        self.workdir = workdir
        self.fault_log = open(os.path.join(workdir, "faults.log"), "w")
        self.log_lock = threading.Lock()
        self.faults = []
        self.active = None          # the fault being held
        self.awaiting = None        # the ended fault whose recovery is awaited
        self.link_up_polls = 0
        self.link_losses = 0
        self.last_link_ok = True
        self.last_poll = 0.0
        self.writes = []
        # Writes the program reported failed whose value the device got all the same: the
        # "Write Config" request stays raised while the link is down and runs once it is back,
        # after the reply said "ERROR COM". Counted for the summary; not a failure.
        self.failed_pending = {}    # Param -> value of its last write reported failed
        self.applied_later = 0
        self.rss = []               # (seconds since start, kB)
        self.start = time.monotonic()
        self.end = self.start + args.minutes * 60
        self.rss_every = min(60.0, max(5.0, args.minutes * 60 / 20))
        self.next_rss = self.start
        self.next_fault = self.start + WARM_UP_S + self._gap()
        self.problems = []
        self.firmware_checks = []   # (ok, text) of every bad-firmware fault

    def _gap(self):
        return self.rng_faults.expovariate(1.0 / self.args.fault_interval)

    def log(self, text):
        with self.log_lock:
            line = "%s %s" % (stamp(), text)
            self.fault_log.write(line + "\n")
            self.fault_log.flush()
            if self.args.verbose:
                print(line, flush=True)

    # -- once between any two remote commands -------------------------------------------------

    def tick(self):
        now = time.monotonic()
        if now >= self.next_rss:
            self.rss.append((now - self.start, rss_kb(self.kelvix_pid)))
            self.next_rss += self.rss_every
        if self.active and self.active.ended:
            self.awaiting, self.active = self.active, None
            self.link_up_polls = 0
        if self.awaiting:
            self.poll_recovery(now)
        elif not self.active and now >= self.next_fault and now < self.end - RECOVERY_BOUND_S / 2:
            self.inject()

    def inject(self):
        fault = draw_fault(self.rng_faults, self.kinds)
        for c in fault.commands:
            self.control.command(c)
        for c in fault.remote:
            self.remote.ask(c)
        if fault.kind == "bad-firmware":
            ok, text = check_bad_firmware(self, fault)
            self.firmware_checks.append((ok, text))
            self.log("%s firmware %s" % ("check " if ok else "FAILED", text))
        fault.started = time.monotonic()
        self.faults.append(fault)
        self.log("inject %-8s %s%s" % (fault.kind, " ; ".join(fault.commands + fault.remote),
                                      " for %.1f s" % fault.hold_s if fault.hold_s else ""))
        if fault.hold_s:
            # Ended on time by a timer: the writer may wait long for a reply meanwhile (a slow
            # device makes a walk over every parameter slow).
            self.active = fault
            timer = threading.Timer(fault.hold_s, self.end_fault, [fault])
            timer.daemon = True
            timer.start()
        else:
            fault.ended = fault.started
            self.awaiting = fault
            self.link_up_polls = 0

    def end_fault(self, fault):
        for c in fault.undo:
            self.control.command(c)
        self.log("end    %-8s %s" % (fault.kind, " ; ".join(fault.undo)))
        fault.ended_wall = time.time()
        fault.ended = time.monotonic()

    def link_ok(self):
        ok = self.remote.ask("Is Connected") == ["OK"]
        if self.last_link_ok and not ok:
            self.link_losses += 1
        self.last_link_ok = ok
        return ok

    def poll_recovery(self, now):
        """The link counts as back after the fault once two polls at least 2 s apart, the first
        no earlier than 2 s after the fault's end, found it up."""
        fault = self.awaiting
        if now - self.last_poll < 0.5 or now < fault.ended + 2:
            return
        self.last_poll = now
        if not self.link_ok():
            self.link_up_polls = 0
            fault.recovered = None
        elif self.link_up_polls == 0:
            self.link_up_polls = 1
            fault.recovered = now
        elif now - fault.recovered >= 2:
            self.log("back   %-8s link up %.1f s after the fault's end" % (fault.kind, fault.recovered - fault.ended))
            self.awaiting = None
            self.next_fault = now + self._gap()
            return
        if now - fault.ended > RECOVERY_BOUND_S and fault.recovered is None and not getattr(fault, "late", False):
            fault.late = True
            self.log("LATE   %-8s link not back %.0f s after the fault's end" % (fault.kind, RECOVERY_BOUND_S))

    def ask(self, *commands):
        self.tick()
        reply = self.remote.ask(*commands)
        self.tick()
        return reply

    # -- the writer --------------------------------------------------------------------------

    def one_write(self):
        p = self.rng_writes.choice(PARAMS)
        value = p.draw(self.rng_writes)
        staged = self.ask("Set Parameter|%s|%s" % (p.name, p.text(value)))
        if staged != ["OK"]:
            return WriteRecord(p, value, "reported-failed", "staging: %s" % "<".join(staged))
        written = self.ask("Write Config")
        if written != ["OK"]:
            return WriteRecord(p, value, "reported-failed", "write: %s" % "<".join(written))
        return self.read_back(p, value)

    def read_back(self, p, value):
        """After a write the program reported done: the device's value (control port) and the
        program's value after a fresh read of the configuration must both be the written one."""
        held = self.control.raw_value(p.ident, p.instance)
        if held != p.device_raw(value):
            return WriteRecord(p, value, "WRONG", "device holds raw 0x%08X, wrote 0x%08X" % (held, p.device_raw(value)))
        deadline = time.monotonic() + RECOVERY_BOUND_S * 2
        while time.monotonic() < deadline:
            if self.ask("Read Config") != ["OK"]:
                time.sleep(0.5)
                continue
            shown = self.program_value(p)
            if shown is None:
                continue
            if not self.same(p, shown, value):
                held = self.control.raw_value(p.ident, p.instance)
                return WriteRecord(p, value, "WRONG", "program reads back %r (device raw 0x%08X), wrote %r"
                                   % (shown, held, value))
            return WriteRecord(p, value, "confirmed")
        return WriteRecord(p, value, "unverified", "no successful read of the configuration")

    def program_value(self, p):
        if p.gettable:
            text = self.ask("Get Parameter|%s" % p.name)[0]
        else:
            path = os.path.join(self.workdir, "readback.ini")
            if self.ask("Export Config|%s" % path) != ["OK"]:
                return None
            text = None
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    key, _, rest = line.partition("=")
                    if key.strip() == p.ini_key:
                        text = rest.strip()
        try:
            return float(text.replace(",", "."))
        except (AttributeError, ValueError):
            return None

    @staticmethod
    def same(p, shown, value):
        if p.decimals == 0:
            return shown == value
        # The program shows the device's float32 in its shortest form.
        return math.isclose(float32(shown), float32(value), rel_tol=1e-6, abs_tol=1e-9)

    # -- the run -----------------------------------------------------------------------------

    def run(self):
        while time.monotonic() < self.end or self.active or self.awaiting:
            if time.monotonic() > self.end + RECOVERY_BOUND_S * 2:
                self.problems.append("a fault was still held or awaited at the end")
                break
            record = self.one_write()
            self.writes.append(record)
            self.failed_pending.pop(record.param, None)
            if record.outcome == "reported-failed":
                self.failed_pending[record.param] = record.value
            elif record.outcome == "confirmed":
                for p, value in list(self.failed_pending.items()):
                    if self.control.raw_value(p.ident, p.instance) == p.device_raw(value):
                        self.applied_later += 1
                    del self.failed_pending[p]
            if record.outcome != "confirmed" or self.args.verbose:
                self.log("write  %s = %s: %s %s" % (record.param.name, record.value, record.outcome, record.detail))
        self.control.command("clear")


# ---------------------------------------------------------------------------------------------
# The real-time log


ROW = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d);(\d{3});[^;]*;(.*)$")


def check_realtime_log(path, resume_after=()):
    """Rows must come in sample order without a repeat; a jump in the sample index must be
    marked by "Connection Lost!" or "Samples Lost!" rows. With the simulator's counter pattern
    every value of sample i is i + k/10, so a misplaced value (or a NaN) shows too. For every
    time in `resume_after` (seconds since the epoch) a data row must follow within
    RESUME_BOUND_S; those without one are counted as "not_resumed"."""
    result = {"rows": 0, "lost_rows": 0, "skipped_rows": 0, "gaps": 0, "duplicates": 0, "reordered": 0,
              "unmarked_gaps": 0, "bad_values": 0, "time_backwards": 0, "not_resumed": 0, "first_problems": []}
    waiting = sorted(resume_after)

    def problem(kind, n, line):
        result[kind] += 1
        if len(result["first_problems"]) < 10:
            result["first_problems"].append("line %d %s: %s" % (n, kind, line.strip()))

    last_id = None
    last_time = None
    lost = False
    with open(path, encoding="utf-8", errors="replace") as f:
        header = f.readline()
        for n, line in enumerate(f, start=2):
            m = ROW.match(line.rstrip("\r\n"))
            if not m:
                problem("bad_values", n, line)
                continue
            t = time.mktime(time.strptime(m.group(1), "%Y-%m-%d %H:%M:%S")) + int(m.group(2)) / 1000
            rest = m.group(3)
            if rest in ("Connection Lost!", "Samples Lost!"):
                result["lost_rows" if rest == "Connection Lost!" else "skipped_rows"] += 1
                if not lost:
                    result["gaps"] += 1
                lost = True
                last_time = t if last_time is None else max(last_time, t)
                continue
            fields = rest.split(";")
            try:
                ident = int(fields[0])
                values = [float(v.replace(",", ".")) for v in fields[1:7]]
            except (ValueError, IndexError):
                problem("bad_values", n, line)
                continue
            result["rows"] += 1
            while waiting and waiting[0] <= t:
                if t - waiting.pop(0) > RESUME_BOUND_S:
                    result["not_resumed"] += 1
            if any(math.isnan(v) or abs(v - (ident + (k + 1) / 10)) > 0.05 for k, v in enumerate(values)):
                problem("bad_values", n, line)
            if last_time is not None and t < last_time - 0.001:
                problem("time_backwards", n, line)
            if last_id is not None:
                step = (ident - last_id) % 65536
                if step == 0:
                    problem("duplicates", n, line)
                elif step > 32768:
                    problem("reordered", n, line)
                elif step != 1 and not lost:
                    problem("unmarked_gaps", n, line)
            last_id = ident
            last_time = t
            lost = False
    result["not_resumed"] += len(waiting)
    return result


# ---------------------------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-t", "--minutes", type=float, default=30.0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", help="folder for logs, traces and the real-time log (kept)")
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin"))
    ap.add_argument("--fault-interval", type=float, default=15.0,
                    help="mean seconds from the link's return after one fault to the next fault")
    ap.add_argument("--kinds", help="comma-separated fault kinds (default: %s; also: %s)"
                    % (",".join(DEFAULT_KINDS), ",".join(EXTRA_KINDS)))
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    unknown = set(args.kinds.split(",")) - set(DEFAULT_KINDS) - set(EXTRA_KINDS) if args.kinds else set()
    if unknown:
        ap.error("unknown fault kinds: %s" % ", ".join(sorted(unknown)))
    # Stopped from outside: still stop the programs (the finally below) and keep the logs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(130))

    workdir = args.keep or tempfile.mkdtemp(prefix="kelvix-soak.")
    os.makedirs(workdir, exist_ok=True)
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", QT_QPA_PLATFORM="offscreen")
    address = free_loopback_address(random.Random())
    remote_port = free_port()
    sim_log = os.path.join(workdir, "sim.log")
    kelvix_log = os.path.join(workdir, "kelvix.log")
    rt_log = os.path.join(workdir, "realtime.csv")
    procs = []
    print("soak: %.1f min, seed %d, device %s:50000, remote port %d, logs in %s"
          % (args.minutes, args.seed, address, remote_port, workdir), flush=True)
    try:
        procs.append(subprocess.Popen(
            [os.path.join(args.bin, "kelvix-sim"), "--host", address, "--tcp", "50000", "--control", "0",
             "--dso-counter", "--seed", str(args.seed)],
            stdout=open(sim_log, "w"), stderr=subprocess.STDOUT, env=env))
        control = wait_for_line(sim_log, "control ", 10)
        if control is None:
            print("soak: the simulator did not start, see %s" % sim_log)
            return 2
        kelvix = subprocess.Popen(
            [os.path.join(args.bin, "kelvix"), "--headless", "/IP", address, "/RimoTCP_Interface", str(remote_port),
             "/RimoTCP_Bind", "127.0.0.1", "--realtime-log", rt_log],
            stdout=open(kelvix_log, "w"), stderr=subprocess.STDOUT, env=env)
        procs.append(kelvix)
        soak = Soak(args, {"control": int(control), "remote": remote_port}, kelvix.pid, workdir)
        deadline = time.monotonic() + 60
        while not soak.link_ok():
            if time.monotonic() > deadline or kelvix.poll() is not None:
                print("soak: Kelvix did not connect, see %s" % kelvix_log)
                return 2
            time.sleep(0.2)
        soak.start = time.monotonic()
        soak.end = soak.start + args.minutes * 60
        soak.next_rss = soak.start
        soak.next_fault = soak.start + WARM_UP_S + soak._gap()

        gone = None
        try:
            soak.run()
        except ProgramGone as e:
            gone = str(e)
        return report(soak, kelvix, rt_log, kelvix_log, gone)
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()


def alive_check(soak, kelvix):
    """The program runs, its remote server answers, and its main cycle still moves values: the
    newest sample of the cache and a monitor value change within 30 s."""
    if kelvix.poll() is not None:
        return False, "the program exited with status %s" % kelvix.returncode
    name = "Monitor.CH1 Temperature Measurement.Object Temperature"
    first_sample = first_value = None
    deadline = time.monotonic() + 30
    sample_moved = value_moved = False
    while time.monotonic() < deadline and not (sample_moved and value_moved):
        dso, value = soak.remote.ask("DSO|GET ALL DATA", "Get Parameter|%s" % name)
        newest = dso.split("|")[1].split(";")[-1] if "|" in dso else None
        first_sample = newest if first_sample is None else first_sample
        first_value = value if first_value is None else first_value
        sample_moved |= newest is not None and newest != first_sample
        value_moved |= value != first_value
        time.sleep(0.5)
    text = "newest sample %s -> %s, %s %s -> %s" % (first_sample, newest, name.split(".")[-1], first_value, value)
    return sample_moved and value_moved, text


def report(soak, kelvix, rt_log, kelvix_log, gone):
    checks = []
    duration = time.monotonic() - soak.start
    if gone:
        checks.append(("program answers", False, gone))
    else:
        ok, text = alive_check(soak, kelvix)
        checks.append(("program alive, main cycle runs", ok, text))

    late = [f for f in soak.faults if f.recovered is None or f.recovered - f.ended > RECOVERY_BOUND_S]
    slowest = max((f.recovered - f.ended for f in soak.faults if f.recovered is not None), default=0.0)
    final_ok = not gone and soak.link_ok()
    checks.append(("link back after every fault", not late and final_ok,
                   "%d faults, %d not back within %.0f s, slowest %.1f s, final state %s"
                   % (len(soak.faults), len(late), RECOVERY_BOUND_S, slowest,
                      "connected" if final_ok else "NOT connected")))

    counts = {}
    for w in soak.writes:
        counts[w.outcome] = counts.get(w.outcome, 0) + 1
    bad_writes = counts.get("WRONG", 0) + counts.get("unverified", 0)
    checks.append(("every write confirmed or reported failed", bad_writes == 0 and len(soak.writes) > 0,
                   "%d writes: %d confirmed, %d reported failed, %d wrong, %d unverified"
                   % (len(soak.writes), counts.get("confirmed", 0), counts.get("reported-failed", 0),
                      counts.get("WRONG", 0), counts.get("unverified", 0))))

    if soak.firmware_checks:
        failed = [text for ok, text in soak.firmware_checks if not ok]
        checks.append(("bad firmware files refused, nothing sent", not failed,
                       "%d starts, %d wrong%s" % (len(soak.firmware_checks), len(failed),
                                                  ": " + " | ".join(failed[:3]) if failed else "")))

    mangled = [f.ended_wall for f in soak.faults if f.kind == "mangle-samples" and f.ended_wall is not None]
    log = check_realtime_log(rt_log, mangled)
    log_faults = sum(log[k] for k in ("duplicates", "reordered", "unmarked_gaps", "bad_values", "time_backwards"))
    checks.append(("real-time log in order, gaps marked", log_faults == 0 and log["rows"] > 0,
                   "%d rows, %d gaps (%d Connection Lost! rows, %d Samples Lost! rows), %d duplicated, %d reordered, "
                   "%d unmarked gaps, %d bad values, %d time steps back"
                   % (log["rows"], log["gaps"], log["lost_rows"], log["skipped_rows"], log["duplicates"],
                      log["reordered"], log["unmarked_gaps"], log["bad_values"], log["time_backwards"])))
    if mangled:
        checks.append(("real-time log resumes after mangled sample answers", log["not_resumed"] == 0,
                       "%d of %d faults without a row within %.0f s of their end"
                       % (log["not_resumed"], len(mangled), RESUME_BOUND_S)))

    samples = [(t, kb) for t, kb in soak.rss if t >= max(60.0, duration * 0.1)]
    if len(samples) >= 4:
        q = max(1, len(samples) // 4)
        first = sum(kb for _, kb in samples[:q]) / q
        last = sum(kb for _, kb in samples[-q:]) / q
        checks.append(("resident memory bounded", last - first <= RSS_BOUND_KB,
                       "VmRSS first quarter %.0f kB, last quarter %.0f kB, growth %+.0f kB (bound +%d kB), %d samples"
                       % (first, last, last - first, RSS_BOUND_KB, len(samples))))
    else:
        checks.append(("resident memory bounded", False, "too few samples after the warm-up (%d)" % len(samples)))

    kinds = {}
    for f in soak.faults:
        kinds[f.kind] = kinds.get(f.kind, 0) + 1
    connects = 0
    with open(kelvix_log, errors="replace") as f:
        for line in f:
            if line.rstrip().endswith("status: Device DataLink connected"):
                connects += 1
    print()
    print("==== soak summary ====")
    print("duration        %.1f min (seed %d)" % (duration / 60, soak.args.seed))
    print("faults          %d: %s" % (len(soak.faults), ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))
    print("reconnects      %d (link seen down %d times by the client's polls)"
          % (max(0, connects - 1), soak.link_losses))
    print("writes          %d confirmed, %d reported failed (the device holds %d of them all the same), %d wrong, "
          "%d unverified" % (counts.get("confirmed", 0), counts.get("reported-failed", 0), soak.applied_later,
                             counts.get("WRONG", 0), counts.get("unverified", 0)))
    print("real-time log   %d rows, %d gaps" % (log["rows"], log["gaps"]))
    if soak.rss:
        print("VmRSS           first %d kB, last %d kB (%d samples)" % (soak.rss[0][1], soak.rss[-1][1], len(soak.rss)))
    print("slowest reply   %.1f s; remote reconnects %d" % (soak.remote.slowest, soak.remote.reconnects))
    for name, ok, text in checks:
        print("%s  %s: %s" % ("PASS" if ok else "FAIL", name, text))
    for p in log["first_problems"]:
        print("      log %s" % p)
    for w in soak.writes:
        if w.outcome in ("WRONG", "unverified"):
            print("      write %s = %s: %s" % (w.param.name, w.value, w.detail))
    for p in soak.problems:
        print("      %s" % p)
    passed = all(ok for _, ok, _ in checks)
    print("RESULT %s" % ("PASS" if passed else "FAIL"))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
