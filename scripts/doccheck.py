#!/usr/bin/env python3
"""Runs the commands that a document shows, so that the document cannot rot.

    scripts/doccheck.py KIND FOLDER DOCUMENT...

Fenced shell blocks are marked by what runs them:

    ```sh run      run by this script with KIND "run" (the user guide's work:
                   the tests run them in a fresh folder)
    ```sh build    run with KIND "build" (building and installing, which
                   test.sh runs in the source tree)

A block marked "```text output" right after a shell block shows what that
block prints: each of its lines must appear in the output, in that order
(other lines may come between them); a line "..." stands for nothing and
only separates. Every fenced shell block must carry one of the two marks,
so that no command is shown that nothing runs. (Indented blocks are not
commands of this check: the README's ./demo.sh and ./test.sh, run by the
demo test and by CI.)

The blocks of KIND run in order in one bash session in FOLDER, as a user
types them into one terminal: a `cd` or an `export` holds for the blocks
after it. The session runs with `set -e -o pipefail`, standard input from
/dev/null and the environment it is given (the tests set HOME and PATH).
It stops at the first command that fails; the exit status is then 1 and
the message names the document, the block's first line and its status.
"""
import os
import re
import subprocess
import sys

FENCE = re.compile(r"^```(\S*)\s*(\S*)\s*$")
SHELLS = {"sh", "bash", "shell", "console"}
MARKER = "@@doccheck-block-%d@@"


class Block:
    def __init__(self, doc, line, lang, mark, text):
        self.doc, self.line, self.lang, self.mark, self.text = doc, line, lang, mark, text
        self.expected = None  # the output block's lines, if one follows


def blocks_of(path):
    """The fenced blocks of a document, with output blocks attached."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m or not m.group(1):
            i += 1
            continue
        start, body = i + 1, []
        i += 1
        while i < len(lines) and lines[i].rstrip() != "```":
            body.append(lines[i])
            i += 1
        i += 1
        lang, mark = m.group(1), m.group(2)
        if lang == "text" and mark == "output":
            if found and found[-1].lang in SHELLS and found[-1].expected is None:
                found[-1].expected = body
                continue
            sys.exit("%s:%d: an output block must follow a shell block" % (path, start))
        found.append(Block(path, start, lang, mark, "\n".join(body)))
    return found


def check_marks(blocks):
    for b in blocks:
        if b.lang in SHELLS and b.mark not in ("run", "build"):
            sys.exit("%s:%d: shell block without 'run' or 'build': nothing would run it"
                     % (b.doc, b.line))


def session(blocks):
    """One bash script running the blocks in order between markers."""
    parts = ["set -e -o pipefail"]
    for k, b in enumerate(blocks):
        parts.append("echo '%s'" % (MARKER % k))
        parts.append("trap 'echo \"doccheck: exit status $?\" >&2' ERR")
        parts.append(b.text)
    parts.append("echo '%s'" % (MARKER % len(blocks)))
    return "\n".join(parts) + "\n"


def outputs_by_block(text, n):
    """The output between the markers, per block (None past the last one seen)."""
    pieces = [None] * n
    for k in range(n):
        start = text.find(MARKER % k)
        if start < 0:
            break
        start += len(MARKER % k) + 1
        end = text.find(MARKER % (k + 1), start)
        pieces[k] = text[start:] if end < 0 else text[start:end]
    return pieces


def shown(text):
    """The session's output without the markers, for a failure report."""
    return "\n".join(l for l in text.split("\n") if not l.startswith("@@doccheck-block-"))


def matches(expected, output):
    """Each expected line appears, in order, as a whole line of output."""
    lines, at = output.split("\n"), 0
    for want in expected:
        if want.strip() == "...":
            continue
        while at < len(lines) and lines[at].rstrip() != want.rstrip():
            at += 1
        if at == len(lines):
            return want
        at += 1
    return None


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("run", "build"):
        sys.exit("Usage: doccheck.py run|build FOLDER DOCUMENT...")
    kind, folder, docs = sys.argv[1], sys.argv[2], sys.argv[3:]
    chosen = []
    for doc in docs:
        blocks = blocks_of(doc)
        check_marks(blocks)
        chosen += [b for b in blocks if b.lang in SHELLS and b.mark == kind]
    if not chosen:
        sys.exit("doccheck: no '%s' blocks in %s" % (kind, ", ".join(docs)))
    run = subprocess.run(["bash", "-c", session(chosen)], cwd=folder, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = run.stdout.decode("utf-8", "replace")
    pieces = outputs_by_block(text, len(chosen))
    for k, b in enumerate(chosen):
        first = b.text.strip().split("\n")[0]
        if pieces[k] is None:
            break
        ended = k + 1 < len(chosen) and pieces[k + 1] is None
        if (ended or k + 1 == len(chosen)) and run.returncode != 0:
            print(shown(text))
            sys.exit("doccheck: %s:%d: block '%s' failed (exit status %d)"
                     % (b.doc, b.line, first, run.returncode))
        if b.expected is not None:
            missing = matches(b.expected, pieces[k])
            if missing is not None:
                print(pieces[k])
                sys.exit("doccheck: %s:%d: block '%s' does not print the line '%s' shown after it"
                         % (b.doc, b.line, first, missing))
    if run.returncode != 0:
        print(shown(text))
        sys.exit("doccheck: the session ended with exit status %d" % run.returncode)
    print("doccheck: %d '%s' blocks of %s ran" % (len(chosen), kind, ", ".join(docs)))


if __name__ == "__main__":
    main()
