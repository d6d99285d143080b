#!/usr/bin/env python3
"""Writes an input of the hostile-card target from a recipe.

    encode.py RECIPE OUTPUT [--binary build-fuzz/bin/fuzz_hostileCard]

A recipe is a text file of lines ('#' starts a comment):

    script B...                         the panel's action bytes (the length byte is added)
    set CALL ORDINAL FIELD[#K] V...     the first byte of FIELD (its K-th in that call, default
                                        1) in the ORDINAL-th call of CALL becomes V, followed by
                                        the further bytes V... (a raw payload), inserted

The card's bytes are placed by the stand-in's own trace: the input built so far is run once
under HOSTILE_CARD_TRACE for every "set", so that each byte lands where the panel really takes
it. The "set" lines must follow the order in which the card answers (a byte that changes the
calls made afterwards moves everything after it). Values are decimal or 0x hexadecimal.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def number(text):
    v = int(text, 0)
    if not 0 <= v <= 255:
        raise ValueError("byte out of range: " + text)
    return v


def parse(path):
    script, edits = [], []
    with open(path) as f:
        for lineno, line in enumerate(f, 1):
            # A comment starts at a '#' that begins a word (FIELD#K is no comment).
            words = re.split(r"(?:^|\s)#", line, maxsplit=1)[0].split()
            if not words:
                continue
            where = "%s:%d" % (path, lineno)
            if words[0] == "script":
                script += [number(w) for w in words[1:]]
            elif words[0] == "set" and len(words) >= 5:
                field, _, k = words[3].partition("#")
                edits.append((words[1], int(words[2]), field, int(k or 1),
                              [number(w) for w in words[4:]], where))
            else:
                sys.exit("%s: cannot read %r" % (where, line.strip()))
    if len(script) > 63:
        sys.exit("%s: at most 63 script bytes" % path)
    return script, edits


def trace(binary, data):
    """Runs the input once; returns {(call, ordinal, field, k): card position}."""
    with tempfile.TemporaryDirectory() as tmp:
        unit, log = os.path.join(tmp, "unit"), os.path.join(tmp, "trace")
        with open(unit, "wb") as f:
            f.write(bytes(data))
        env = dict(os.environ, HOSTILE_CARD_TRACE=log, QT_QPA_PLATFORM="offscreen",
                   ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1")
        run = subprocess.run([binary, unit], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, timeout=120)
        if run.returncode != 0:
            sys.stderr.write(run.stderr.decode(errors="replace")[-3000:])
            sys.exit("the target failed on the input built so far")
        fields, seen = {}, {}
        with open(log) as f:
            for line in f:
                pos, call, ordinal, field = line.split()
                key = (call, int(ordinal), field)
                seen[key] = seen.get(key, 0) + 1
                fields[key + (seen[key],)] = int(pos)
        return fields


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("recipe")
    ap.add_argument("output")
    ap.add_argument("--binary", default=os.path.join(root, "build-fuzz", "bin", "fuzz_hostileCard"))
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit("%s: not built (run scripts/fuzz 0 hostileCard)" % args.binary)

    script, edits = parse(args.recipe)
    head = [len(script)] + script
    card = bytearray()
    placed = []
    for call, ordinal, field, k, value, where in edits:
        fields = trace(args.binary, head + list(card))
        key = (call, ordinal, field, k)
        if key not in fields:
            sys.exit("%s: the card is never asked for %s %d %s#%d" % ((where,) + key))
        pos = fields[key]
        if pos < len(card) and card[pos] != 0:
            sys.exit("%s: %s %d %s#%d falls on a byte already set" % ((where,) + key))
        card.extend(bytes(max(0, pos + 1 - len(card))))
        card[pos:pos + 1] = bytes(value)
        placed.append((key, value[0], where))

    # Past its end the stream reads as zeros: trailing zeros say nothing.
    while card and card[-1] == 0:
        card.pop()
    data = bytes(head) + bytes(card)
    fields = trace(args.binary, data)
    for key, first, where in placed:
        pos = fields.get(key)
        if pos is None or pos >= len(card) or card[pos] != first:
            sys.exit("%s: %s %d %s#%d moved; list the sets in the order the card answers"
                     % ((where,) + key))
    with open(args.output, "wb") as f:
        f.write(data)
    print("%s: %d bytes" % (args.output, len(data)))


if __name__ == "__main__":
    main()
