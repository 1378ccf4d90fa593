#!/usr/bin/env python3
"""Writes the benchmark corpora of Cleftwise into a folder (default bench/corpus/).

Every file is made of ordinary lines of prose and configuration text with a
"<removeme>...</removeme>" stretch about every KiB. Line ends mix CR LF and LF,
some stretches span two lines, and every stretch text in the whole corpus is
distinct (each carries its own serial number), so the list of pieces the engine
collects keeps growing through a file.

The content is laid out in blocks of 65,536 bytes, the engine's chunk size:
no stretch crosses a block boundary and every block holds both markers. On
such input the engine's result equals a plain non-greedy regular expression
(markers kept, text between removed), which is what bench/compare.sh checks.
Stretch texts never contain "<", so sed's "<removeme>[^<]*</removeme>" finds
exactly the same stretches as perl's non-greedy ".*?".

Layout written (a file is written under a temporary name and renamed when
complete, so a file that exists is whole; existing files are kept unless
--force is given):
  single/text-64m.txt        one 64 MiB file
  many/f0000.txt..f1999.txt  2000 files of 32 KiB
  doubling/d016m.txt .. d128m.txt   16, 32, 64 and 128 MiB
  doubling/d512m.txt         512 MiB, only with --big

The output depends only on the arguments: the same command always writes the
same bytes.
"""

import argparse
import os
import random
import sys

BLOCK = 65536
START = "<removeme>"
END = "</removeme>"
MIB = 1024 * 1024

WORDS = (
    "the a of and to in is was for on that with as by at from this which be are "
    "file folder line text value record entry report batch order invoice draft "
    "summary note review copy owner server client cache buffer queue window "
    "meeting budget quarter figure margin total column header footer section "
    "morning evening river valley harbour station market garden library office "
    "quickly slowly carefully rarely often never always later early soon "
    "green amber silver quiet steady narrow broad simple plain careful"
).split()

CONFIG_KEYS = (
    "timeout retries host port path mode level user group colour width height "
    "encoding locale backup interval threshold limit name title owner"
).split()


def prose(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def ordinary_line(rng):
    """One line without its line end; never holds a marker."""
    kind = rng.random()
    if kind < 0.55:
        s = prose(rng, rng.randint(6, 16))
        return s[0].upper() + s[1:] + "."
    if kind < 0.75:
        return "%s = %s" % (rng.choice(CONFIG_KEYS), rng.choice(
            [str(rng.randint(0, 99999)), prose(rng, 2), "true", "false", "/srv/data/" +
             rng.choice(WORDS)]))
    if kind < 0.83:
        return "[%s.%s]" % (rng.choice(CONFIG_KEYS), rng.choice(CONFIG_KEYS))
    if kind < 0.90:
        # A lone "<" keeps the comparison tools honest about what they match.
        return "    if (%s < %d) %s();" % (rng.choice(CONFIG_KEYS), rng.randint(1, 999),
                                          rng.choice(WORDS))
    if kind < 0.95:
        return "# " + prose(rng, rng.randint(3, 9))
    return ""


class Writer:
    """Builds one file block by block from a seeded generator."""

    def __init__(self, seed, gap, serial_prefix):
        self.rng = random.Random(seed)
        self.gap = gap
        self.prefix = serial_prefix
        self.serial = 0

    def eol(self):
        return "\r\n" if self.rng.random() < 0.35 else "\n"

    def stretch_line(self):
        rng = self.rng
        self.serial += 1
        body = "%s-%07d %s" % (self.prefix, self.serial, prose(rng, rng.randint(2, 12)))
        if rng.random() < 0.2:
            # A stretch that spans a line end.
            body += self.eol() + prose(rng, rng.randint(1, 6))
        before = prose(rng, rng.randint(0, 6))
        after = prose(rng, rng.randint(0, 6))
        return (before + " " if before else "") + START + body + END + \
            (" " + after if after else "") + self.eol()

    def block(self, size):
        """Returns exactly size bytes; stretches about every `gap` bytes."""
        parts = []
        used = 0
        rng = self.rng
        next_stretch = rng.randint(self.gap // 4, self.gap)
        while True:
            if used >= next_stretch:
                item = self.stretch_line()
                next_stretch = used + rng.randint(self.gap // 2, self.gap * 3 // 2)
            else:
                item = ordinary_line(rng) + self.eol()
            if used + len(item) > size:
                break
            parts.append(item)
            used += len(item)
        rest = size - used
        if rest > 0:
            # Pad with a prose line cut to the exact length.
            pad = (prose(rng, rest // 3 + 2) + " " * rest)[:rest - 1] + "\n"
            parts.append(pad)
        data = "".join(parts).encode("ascii")
        assert len(data) == size
        return data


def write_file(path, size, seed, gap, prefix, force):
    if os.path.exists(path) and not force:
        return False
    tmp = path + ".part"
    w = Writer(seed, gap, prefix)
    with open(tmp, "wb") as f:
        left = size
        while left > 0:
            n = min(BLOCK, left)
            f.write(w.block(n))
            left -= n
    os.replace(tmp, path)
    return True


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "corpus"),
                    help="where to write (default: bench/corpus)")
    ap.add_argument("--only", default="single,many,doubling",
                    help="comma-separated sets to write: single, many, doubling")
    ap.add_argument("--big", action="store_true",
                    help="also write the 512 MiB file of the doubling set")
    ap.add_argument("--force", action="store_true", help="rewrite files that exist")
    ap.add_argument("--gap", type=int, default=1024,
                    help="mean bytes between two stretches (default 1024)")
    args = ap.parse_args()

    sets = set(s for s in args.only.split(",") if s)
    unknown = sets - {"single", "many", "doubling"}
    if unknown:
        ap.error("unknown set(s): " + ", ".join(sorted(unknown)))

    root = args.folder
    written = 0
    if "single" in sets:
        d = os.path.join(root, "single")
        os.makedirs(d, exist_ok=True)
        written += write_file(os.path.join(d, "text-64m.txt"), 64 * MIB, 1, args.gap, "s",
                              args.force)
    if "many" in sets:
        d = os.path.join(root, "many")
        os.makedirs(d, exist_ok=True)
        for i in range(2000):
            written += write_file(os.path.join(d, "f%04d.txt" % i), 32 * 1024, 1000 + i,
                                  args.gap, "m%04d" % i, args.force)
    if "doubling" in sets:
        d = os.path.join(root, "doubling")
        os.makedirs(d, exist_ok=True)
        sizes = [16, 32, 64, 128] + ([512] if args.big else [])
        for mib in sizes:
            written += write_file(os.path.join(d, "d%03dm.txt" % mib), mib * MIB, 5000 + mib,
                                  args.gap, "d%d" % mib, args.force)
    print("gen_corpus: %d file(s) written under %s" % (written, root), file=sys.stderr)


if __name__ == "__main__":
    main()
