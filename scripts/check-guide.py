#!/usr/bin/env python3
"""Runs every shell command of a Markdown guide in order and checks the shown output.

Convention of the guide (docs/USER_GUIDE.md):

* Only fenced blocks opened with ```console are run. Blocks of any other kind (```text,
  ```ini, ...) are shown to the reader and never run: commands that need a USB bridge or a
  display go there.
* In a console block a line starting with "$ " is a command. It continues on the next line
  while the line ends in a backslash, and through a here-document (<<'END' ... END).
* The lines after a command up to the next "$ " line (or the end of the block) are its
  expected standard output. A line "..." stands for any number of lines; "..." inside a line
  stands for any text. A command followed by no lines is not compared.
* Every command runs on its own with `bash -c` from the repository root, in the order of the
  guide, with a time limit (--timeout, default 60 s). A command ending in " &" starts a
  background process that runs until the check ends (its output goes to a log that is shown
  when something fails). Every other command must exit with status 0.
* --bin DIR replaces the guide's "build/bin/" by DIR in every command (printed once), so the
  check can run against another build folder.

Before running anything the check also reads every text the guide puts in double quotes
outside code (a window caption, a status text, a message) and looks for it among the string
literals of the program's sources (src/, sim/, tools/): a quote must be the program's own
text. Numbers stand for placeholders ("Line 3" matches "Line %1"), "..." inside a quote skips
text, and a line break inside a program text may be written as a blank.

Exit status: 0 when every command passed, 1 on the first failure, 2 on a usage error.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class Command:
    def __init__(self, line_no, text, expected):
        self.line_no = line_no
        self.text = text
        self.expected = expected  # list of lines, or [] when not compared


def extract(path):
    """The commands of the console blocks of the file at `path`, in order."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    commands = []
    k = 0
    in_block = False
    runnable = False
    current = None
    while k < len(lines):
        line = lines[k]
        stripped = line.strip()
        if stripped.startswith("```"):
            if not in_block:
                in_block = True
                runnable = stripped[3:].strip() == "console"
            else:
                in_block = False
                runnable = False
                current = None
            k += 1
            continue
        if not (in_block and runnable):
            k += 1
            continue
        if line.startswith("$ "):
            start = k + 1
            text = [line[2:]]
            heredoc = re.search(r"<<-?\s*'?\"?([A-Za-z_]+)'?\"?", line)
            while text[-1].endswith("\\") and k + 1 < len(lines):
                k += 1
                text.append(lines[k])
            if heredoc:
                end_word = heredoc.group(1)
                while k + 1 < len(lines):
                    k += 1
                    text.append(lines[k])
                    if lines[k].strip() == end_word:
                        break
                else:
                    raise SystemExit(f"{path}:{start}: here-document without its end line {end_word}")
            current = Command(start, "\n".join(text), [])
            commands.append(current)
        elif current is not None:
            current.expected.append(line)
        elif stripped:
            raise SystemExit(f"{path}:{k + 1}: text in a console block before its first \"$ \" line")
        k += 1
    if in_block:
        raise SystemExit(f"{path}: a fenced block is not closed")
    for c in commands:
        while c.expected and not c.expected[-1].strip():
            c.expected.pop()
    return commands


LITERAL = re.compile(r'(?:u8|u|L)?"((?:[^"\\\n]|\\.)*)"')
PLACEHOLDER = re.compile(r"%(?:\d|[-+ #0]*\d*(?:\.\d+)?(?:l|ll|z)?[dusfxXgeE])")


def normal(text):
    """Digits and placeholders as "#", runs of blanks as one blank."""
    text = PLACEHOLDER.sub("#", text)
    text = re.sub(r"\d+", "#", text)
    return re.sub(r"\s+", " ", text).strip()


def program_texts(root):
    """Every string literal of the program's sources, adjacent literals joined, normalised."""
    texts = []
    for folder in ("src", "sim", "tools"):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                    source = f.read()
                # Join literals that only white space separates ("a" "b" is "ab").
                source = re.sub(r'"\s*\n\s*(?:u8|u|L)?"', "", source)
                for m in LITERAL.finditer(source):
                    text = m.group(1).replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")
                    texts.append(normal(text))
    return "\n".join(texts)


def quoted_texts(path):
    """(line number, text) of every double-quoted text of the guide outside code."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    prose = []
    in_block = False
    for number, line in enumerate(lines, 1):
        if line.strip().startswith("```"):
            in_block = not in_block
            prose.append((number, ""))
            continue
        prose.append((number, "" if in_block else re.sub(r"`[^`]*`", "", line)))
    # Quotes may run over a line break: search the prose as one text, remembering line starts.
    text = ""
    starts = []
    for number, line in prose:
        starts.append((len(text), number))
        text += line + "\n"
    found = []
    for m in re.finditer(r'"([^"]+)"', text):
        number = max(n for start, n in starts if start <= m.start())
        found.append((number, m.group(1).replace("\\|", "|")))
    return found


def unknown_quotes(guide, root):
    corpus = program_texts(root)
    missing = []
    for number, quote in quoted_texts(guide):
        parts = [normal(p) for p in quote.split("...")]
        if not all(p in corpus for p in parts if p):
            missing.append((number, quote))
    return missing


def line_pattern(expected_line):
    return re.compile("^" + ".*".join(re.escape(part) for part in expected_line.split("...")) + "$")


def output_matches(expected, actual):
    """True when the actual lines match the expected ones ("..." lines skip any number)."""

    def match(e, a):
        if e == len(expected):
            return a == len(actual)
        if expected[e].strip() == "...":
            return any(match(e + 1, k) for k in range(a, len(actual) + 1))
        return a < len(actual) and line_pattern(expected[e]).match(actual[a]) is not None and match(e + 1, a + 1)

    return match(0, 0)


def output_lines(text):
    """A command's output as lines; a line ended with CR LF counts like one ended with LF."""
    return text.replace("\r\n", "\n").rstrip("\n").split("\n")


def stop(process):
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def main():
    parser = argparse.ArgumentParser(description="Run the commands of a Markdown guide.")
    parser.add_argument("guide")
    parser.add_argument("--root", required=True, help="the folder the commands run in")
    parser.add_argument("--bin", help="replaces build/bin/ in every command")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds per command")
    parser.add_argument("--list", action="store_true", help="only print the commands")
    args = parser.parse_args()

    missing = unknown_quotes(args.guide, args.root)
    for number, quote in missing:
        print(f"FAIL {args.guide}:{number}: \"{quote}\" is no text of the program")
    if missing:
        return 1

    commands = extract(args.guide)
    if args.bin:
        bin_dir = os.path.abspath(args.bin).rstrip("/") + "/"
        print(f"check-guide: build/bin/ in the commands is replaced by {bin_dir}")
        for c in commands:
            c.text = re.sub(r"(?<![\w/.-])build/bin/", bin_dir, c.text)
    if args.list:
        for c in commands:
            print(f"{args.guide}:{c.line_no}: {c.text}")
        return 0

    logs = tempfile.mkdtemp(prefix="kelvix-guide-logs.")
    passed = False
    background = []  # (command, process, log path)

    def show_background():
        for c, process, log in background:
            state = "running" if process.poll() is None else f"exited with {process.returncode}"
            print(f"--- background command of line {c.line_no} ({state}): {c.text}")
            with open(log, encoding="utf-8", errors="replace") as f:
                print(f.read()[-3000:], end="")

    def fail(c, message, output=""):
        print(f"FAIL {args.guide}:{c.line_no}: {c.text}\n  {message}")
        if output:
            print("--- output:\n" + output, end="" if output.endswith("\n") else "\n")
        show_background()
        return 1

    try:
        for c in commands:
            text = c.text.rstrip()
            if text.endswith("&") and not text.endswith("&&"):
                log = os.path.join(logs, f"line{c.line_no}.log")
                with open(log, "wb") as out:
                    process = subprocess.Popen(["bash", "-c", "exec " + text[:-1].strip()], cwd=args.root,
                                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                               start_new_session=True)
                background.append((c, process, log))
                print(f"started  {args.guide}:{c.line_no}: {text}")
                continue
            process = subprocess.Popen(["bash", "-c", text], cwd=args.root, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
            try:
                out, err = process.communicate(timeout=args.timeout)
            except subprocess.TimeoutExpired:
                stop(process)
                out, err = process.communicate()
                return fail(c, f"still running after {args.timeout:g} s", (out + err).decode(errors="replace"))
            out_text = out.decode(errors="replace")
            err_text = err.decode(errors="replace")
            if process.returncode != 0:
                return fail(c, f"exit status {process.returncode}", out_text + err_text)
            if c.expected and not output_matches(c.expected, output_lines(out_text)):
                return fail(c, "the output differs from the guide's; expected:\n" + "\n".join(c.expected),
                            out_text + err_text)
            print(f"ok       {args.guide}:{c.line_no}: {text.splitlines()[0]}")
        print(f"check-guide: all {len(commands)} commands passed")
        passed = True
        return 0
    finally:
        for _, process, _ in background:
            stop(process)
        if passed:
            shutil.rmtree(logs, ignore_errors=True)
        else:
            print(f"check-guide: the background commands' logs are in {logs}")


if __name__ == "__main__":
    sys.exit(main())
