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

Besides these block-laid corpora, files written as users have them, with no
regard to the chunk size (stretches fall anywhere, some cross a 65,536-byte
boundary, some chunks hold only one marker):
  random/prose-64m.txt       64 MiB prose, a <removeme> stretch about every KiB
                             at random places (inside lines, across line ends)
  random/prose200-32m.txt    32 MiB, the same with a stretch about every 200 bytes
  manyrand/r0000..r1999.txt  2000 files of 32 KiB, stretches at random places
  log/app-8m.log             8 MiB log, "(id N)" on every line, a stray ")"
                             about once every 500 lines (X "(" Y ")")
  nested/pairs-4m.txt        4 MiB of "(n) " pairs, one "((n) " in every 1000
  dense/dense-008m.txt ..    8, 16 and 32 MiB of stretches 0 to 40 bytes long
        dense-032m.txt       with gaps of 0 to 30 bytes between them
  html/site-32m.html         32 MiB of HTML pages with <!-- --> comments, a few
                             never closed, and stray "-->" arrows in the text
  angle/items-1m.txt,        "item <> done" lines with one "3 < 4" line in every
  angle/items-8m.txt         100 (X "<" Y ">")
  sparse/sparse-512m.txt     512 MiB, a stretch about every 64 KiB at random
                             places, only with --big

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


# --- Corpora as users have them ---------------------------------------------
# Everything below is written as one stream with no regard to the engine's
# chunk size: stretches fall at random byte positions, so some cross a
# 65,536-byte boundary and some chunks hold only one of the markers.

# Stretch texts people leave in files more than once (the piece list then
# holds repeats, not only distinct texts).
COMMON_STRETCHES = ("draft", "internal only", "TODO check the figures", "",
                    "see the old version", "do not ship")


def write_stream(path, size, items, force):
    """Writes the first `size` bytes of the strings `items` yields (the last
    one is cut where the size is reached, as a file can end anywhere)."""
    if os.path.exists(path) and not force:
        return False
    tmp = path + ".part"
    left = size
    with open(tmp, "wb") as f:
        buf = []
        held = 0
        for item in items:
            data = item.encode("ascii")
            if len(data) >= left:
                buf.append(data[:left])
                left = 0
                break
            buf.append(data)
            left -= len(data)
            held += len(data)
            if held >= MIB:
                f.write(b"".join(buf))
                buf, held = [], 0
        f.write(b"".join(buf))
    assert left == 0 and os.path.getsize(tmp) == size
    os.replace(tmp, path)
    return True


def prose_stream(seed, gap, prefix):
    """Prose and configuration lines with a <removeme> stretch every `gap`
    bytes on average (uniform from gap/2 to 3*gap/2), put at a random byte
    position moved to the next word boundary of the line it falls in. One
    stretch in five spans a line end; one in ten is a common text that also
    occurs elsewhere; the others carry a serial number. Stretch texts never
    hold "<"."""
    rng = random.Random(seed)
    serial = 0
    until = rng.randint(0, gap)  # bytes before the next stretch starts

    def eol():
        return "\r\n" if rng.random() < 0.35 else "\n"

    def stretch():
        nonlocal serial
        if rng.random() < 0.1:
            body = rng.choice(COMMON_STRETCHES)
        else:
            serial += 1
            body = "%s-%07d %s" % (prefix, serial, prose(rng, rng.randint(1, 12)))
            if rng.random() < 0.2:
                body += eol() + prose(rng, rng.randint(1, 6))
        return START + body + END

    while True:
        line = ordinary_line(rng) + eol()
        while until < len(line):
            cut = line.find(" ", until)
            if cut < 0:
                cut = len(line.rstrip("\r\n"))
            s = stretch()
            line = line[:cut] + s + line[cut:]
            until = cut + len(s) + rng.randint(gap // 2, gap * 3 // 2)
        until -= len(line)
        yield line


LOG_LEVELS = ("INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR")
LOG_MESSAGES = (
    "GET /api/orders/{n} 200 {ms} ms", "POST /api/invoices 201 {ms} ms",
    "cache miss for key report:{n}", "queue depth {n}", "user {n} signed in",
    "batch {n} done in {ms} ms", "retrying upload of file_{n}.csv",
    "connection to db-{k} closed after {ms} ms", "scheduled job nightly-{k} started",
)
LOG_STRAYS = ("user note: step 2) retry later", "reply from client: thanks :)",
              "menu choice b) selected", "parse warning: unexpected ) at column {k}")


def log_stream(seed):
    """Log lines, each with an id in parentheses; in every block of 500 lines
    one (at a random line) also holds a ")" without a "(" before it."""
    rng = random.Random(seed)
    t = 1764547200.0  # 2025-12-01 00:00 UTC
    while True:
        stray_at = rng.randrange(500)
        for i in range(500):
            t += rng.random() * 0.05
            ms = int(t * 1000) % 1000
            ts = "2026-12-%02d %02d:%02d:%02d.%03d" % (
                1 + int(t // 86400) % 28, int(t // 3600) % 24, int(t // 60) % 60,
                int(t) % 60, ms)
            msg = rng.choice(LOG_MESSAGES).format(n=rng.randint(1, 99999),
                                                  ms=rng.randint(1, 900), k=rng.randint(1, 9))
            if rng.random() < 0.5:
                ident = "id %d" % rng.randint(1, 999999)
            else:
                ident = "req %08x" % rng.getrandbits(32)
            line = "%s %-5s [worker-%d] (%s) %s" % (ts, rng.choice(LOG_LEVELS),
                                                    rng.randint(1, 8), ident, msg)
            if i == stray_at:
                line += " -- " + rng.choice(LOG_STRAYS).format(k=rng.randint(1, 80))
            yield line + "\n"


def nested_stream(seed):
    """"(n) " pairs, n from 1 to 999, a line end after every 20th; in every
    block of 1000 pairs one (at a random place) opens with "((" instead."""
    rng = random.Random(seed)
    count = 0
    while True:
        double_at = rng.randrange(1000)
        for i in range(1000):
            count += 1
            open_ = "((" if i == double_at else "("
            yield "%s%d)%s" % (open_, rng.randint(1, 999), "\n" if count % 20 == 0 else " ")


def gap_text(rng, n):
    """n bytes of prose without "<", now and then ending in a line end."""
    if n == 0:
        return ""
    s = (prose(rng, n // 3 + 2) + " ")[:n]
    if rng.random() < 0.1:
        s = s[:-1] + "\n"
    return s


def dense_stream(seed):
    """Stretches 0 to 40 bytes long with 0 to 30 bytes between them."""
    rng = random.Random(seed)
    while True:
        yield gap_text(rng, rng.randint(0, 30)) + START + \
            gap_text(rng, rng.randint(0, 40)).replace("\n", " ") + END


HTML_NAV = ("Home", "Products", "Pricing", "Blog", "About us", "Contact")


def html_page(rng, page_no, state):
    """One HTML page; comments of several kinds, now and then an arrow "-->"
    in the text, and about once in 5000 sections a comment that is never
    closed."""
    title = prose(rng, rng.randint(2, 5)).title()
    out = ['<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n',
           "<!-- generated by sitegen 4.2, page %d -->\n" % page_no,
           "<title>%s</title>\n" % title,
           '<link rel="stylesheet" href="/css/site.css">\n',
           '<!--[if lt IE 9]><script src="/js/html5shiv.js"></script><![endif]-->\n',
           "</head>\n<body>\n<!-- begin nav -->\n<nav><ul>"]
    out += ['<li><a href="/%s/">%s</a></li>' % (n.lower().replace(" ", "-"), n) for n in HTML_NAV]
    out.append("</ul></nav>\n<!-- end nav -->\n<main>\n")
    for s in range(rng.randint(3, 12)):
        out.append('<section id="s%d">\n<h2>%s</h2>\n' % (s, prose(rng, rng.randint(2, 6)).title()))
        for _ in range(rng.randint(1, 5)):
            text = prose(rng, rng.randint(8, 60))
            if rng.random() < 0.03:
                text += " --> " + prose(rng, 3)
            out.append("<p>%s%s.</p>\n" % (text[0].upper(), text[1:]))
        r = rng.random()
        if r < 0.2:
            out.append("<!-- %s -->\n" % prose(rng, rng.randint(1, 8)))
        elif r < 0.25:
            out.append("<!--\n  %s\n  %s\n-->\n" % (prose(rng, 8), prose(rng, 6)))
        elif r < 0.3:
            out.append('<!-- <div class="ad">%s</div> -->\n' % prose(rng, 4))
        if rng.random() < 0.3:
            out.append("<ul>%s</ul>\n" % "".join("<li>%s</li>" % prose(rng, 3)
                                                   for _ in range(rng.randint(2, 6))))
        if rng.random() < 0.0002:
            state["unclosed"] += 1
            out.append("<!-- TODO: finish this section\n")
        out.append("</section>\n")
    out.append("</main>\n<!-- begin footer -->\n<footer><p>&copy; 2026 %s</p></footer>\n"
               "<!-- end footer -->\n</body>\n</html>\n" % prose(rng, 2).title())
    return "".join(out)


def html_stream(seed, state):
    rng = random.Random(seed)
    page = 0
    while True:
        page += 1
        yield html_page(rng, page, state)


def angle_stream(seed):
    """"item <> done" lines; in every block of 100 one (at a random line) is
    "3 < 4"."""
    rng = random.Random(seed)
    while True:
        at = rng.randrange(100)
        for i in range(100):
            yield "3 < 4\n" if i == at else "item <> done\n"


def write_user_corpora(root, sets, big, force):
    """Writes the corpora as users have them; returns how many files were written."""
    written = 0

    def folder(name):
        d = os.path.join(root, name)
        os.makedirs(d, exist_ok=True)
        return d

    if "random" in sets:
        d = folder("random")
        written += write_stream(os.path.join(d, "prose-64m.txt"), 64 * MIB,
                                prose_stream(11, 1024, "r"), force)
        written += write_stream(os.path.join(d, "prose200-32m.txt"), 32 * MIB,
                                prose_stream(12, 200, "q"), force)
    if "manyrand" in sets:
        d = folder("manyrand")
        for i in range(2000):
            written += write_stream(os.path.join(d, "r%04d.txt" % i), 32 * 1024,
                                    prose_stream(20000 + i, 1024, "n%04d" % i), force)
    if "log" in sets:
        written += write_stream(os.path.join(folder("log"), "app-8m.log"), 8 * MIB,
                                log_stream(13), force)
    if "nested" in sets:
        written += write_stream(os.path.join(folder("nested"), "pairs-4m.txt"), 4 * MIB,
                                nested_stream(14), force)
    if "dense" in sets:
        d = folder("dense")
        for mib in (8, 16, 32):
            written += write_stream(os.path.join(d, "dense-%03dm.txt" % mib), mib * MIB,
                                    dense_stream(300 + mib), force)
    if "html" in sets:
        state = {"unclosed": 0}
        path = os.path.join(folder("html"), "site-32m.html")
        if write_stream(path, 32 * MIB, html_stream(15, state), force):
            written += 1
            print("gen_corpus: %s holds %d comment(s) never closed (some may lie past "
                  "the cut at 32 MiB)" % (path, state["unclosed"]), file=sys.stderr)
    if "angle" in sets:
        d = folder("angle")
        written += write_stream(os.path.join(d, "items-1m.txt"), 1 * MIB, angle_stream(16), force)
        written += write_stream(os.path.join(d, "items-8m.txt"), 8 * MIB, angle_stream(17), force)
    if "sparse" in sets and big:
        written += write_stream(os.path.join(folder("sparse"), "sparse-512m.txt"), 512 * MIB,
                                prose_stream(18, 65536, "p"), force)
    return written


USER_SETS = ("random", "manyrand", "log", "nested", "dense", "html", "angle", "sparse")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "corpus"),
                    help="where to write (default: bench/corpus)")
    ap.add_argument("--only", default="single,many,doubling," + ",".join(USER_SETS),
                    help="comma-separated sets to write: single, many, doubling, " +
                    ", ".join(USER_SETS) + " (default all)")
    ap.add_argument("--big", action="store_true",
                    help="also write the 512 MiB files (doubling and sparse)")
    ap.add_argument("--force", action="store_true", help="rewrite files that exist")
    ap.add_argument("--gap", type=int, default=1024,
                    help="mean bytes between two stretches (default 1024)")
    args = ap.parse_args()

    sets = set(s for s in args.only.split(",") if s)
    unknown = sets - {"single", "many", "doubling"} - set(USER_SETS)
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
    written += write_user_corpora(root, sets, args.big, args.force)
    print("gen_corpus: %d file(s) written under %s" % (written, root), file=sys.stderr)


if __name__ == "__main__":
    main()
