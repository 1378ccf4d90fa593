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

Files of common formats, text with stray start markers, and re-runs (the
marker pair of each is given; see bench/README.md for the options):
  csrc/amalgamation-16m.c    C source, "/*" "*/": globs such as "src/*.c" in
                             string literals, a 25-35 KB commented-out block
                             about once per MiB
  json/records-16m.json      minified JSON on one line, '"' '"'
  mdtable/tables-16m.md      Markdown pipe tables, '|' '|'
  csv/export-16m.csv         CSV with quoted fields, some empty, '"' '"'
  mdcode/guide-16m.md        Markdown with inline code and fences, '`' '`'
  rules/report-16m.txt       prose between rules of 500 to 4000 '-',
                             "--------" "--------"
  pairs/distinct-4m.txt      "(n)" pairs, about 500,000 distinct n, a "((" now
                             and then
  rerun/site-1m.html, -2m    HTML pages with "<!--" "-->" comments, and beside
                             each its result with --line-break (*.pass1.html,
                             computed with bench/model.py), the input of a
                             second run
  rerun/export-64k.csv, -128k  CSV, the same with '"' '"' (*.pass1.csv)
  crlf/text-64k.txt, -128k   prose with CR LF line ends (X CR, Y LF)
  sites/sites-1m.txt .. -4m  prose with "<CR LF>" sites, half of them after a
                             stray "<" (1, 2 and 4 MiB)
  strays/strays-128k.txt, -256k  per 65,536-byte chunk thousands of stray "("
                             then "(a)" pairs (laid out by chunk on purpose)
  tokens/tokens-256k.txt, -512k  random tokens "<> ", "<CR LF> ", "<a> ",
                             "word ", CR LF, "if x < y "
  crlfrun/run-320k.txt, -384k  4 or 5 chunks of "<CR LF> " repeated, then a
                             chunk that opens with "x <"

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


# --- File formats, strays and re-runs ----------------------------------------
# Files of common formats whose own punctuation serves as the markers (quotes,
# pipes, backticks, comment delimiters), text with stray start markers, and
# results of one run fed to a second. All are written with no regard to the
# chunk size, except where a set says otherwise ("strays", "crlfrun").

def write_whole(path, size, items, tail, force):
    """Writes whole strings from `items` while they fit, with `tail` after
    them, in at most `size` bytes (a file of a format that users have whole:
    it ends where a record, function or page ends)."""
    if os.path.exists(path) and not force:
        return False
    tmp = path + ".part"
    tail_b = tail.encode("ascii")
    left = size - len(tail_b)
    with open(tmp, "wb") as f:
        buf, held = [], 0
        for item in items:
            data = item.encode("ascii")
            if len(data) > left:
                break
            buf.append(data)
            left -= len(data)
            held += len(data)
            if held >= MIB:
                f.write(b"".join(buf))
                buf, held = [], 0
        buf.append(tail_b)
        f.write(b"".join(buf))
    os.replace(tmp, path)
    return True


def run_model(src, dst, x, y, remove_markers, line_break, force):
    """Writes to dst the result of one run over src, computed with
    bench/model.py (markers kept, empty replacement unless remove_markers)."""
    if os.path.exists(dst) and not force:
        return False
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import model  # bench/model.py
    pieces = []
    tmp = dst + ".part"
    with open(src, "rb") as f, open(tmp, "wb") as out:
        while True:
            chunk = f.read(BLOCK)
            if not chunk:
                break
            work, _ = model.transform_chunk(chunk, x, y, b"", 1 if remove_markers else 0,
                                            line_break, pieces)
            out.write(work)
    os.replace(tmp, dst)
    return True


C_WORDS = (
    "queue count owner entry list node buffer cache file path name size index table hash "
    "read write open close parse emit flush reset init free alloc grow trim match token "
    "lexer state error result value key item slot page block span cursor config option"
).split()

# String literals as they come in C: globs and paths hold "/*" (a start marker
# that opens no comment); a few hold "*/" as well.
C_GLOBS = ('"src/*.c"', '"*.h"', '"/var/log/app/*.log"', '"%s/*.conf"', '"lib/*.so.*"', '"/*"',
           '"docs/*.md"', '"usage: scan DIR/*.csv\\n"', '"/etc/%s.d/*"', '"tests/data/*.bin"')
C_GLOBS_BOTH = ('"include/*/*.h"', '"build/*/obj"', '"**/*.txt"', '"assets/**/*.png"', '"*/"')
C_PLAIN = ('"%s: %s\\n"', '"cannot open %s: %s\\n"', '"ok"', '"r"', '"wb"', '"%d entries\\n"',
           '"unexpected token at %zu\\n"', '""', '"\\t%s = %s\\n"')


def c_ident(rng, parts=2):
    return "_".join(rng.choice(C_WORDS) for _ in range(parts))


def c_comment_text(rng):
    s = prose(rng, rng.randint(3, 14))
    return s[0].upper() + s[1:] + "."


def c_statement(rng, ind, in_block):
    """One statement (possibly a few lines) at indent `ind`. In a commented-out
    block (in_block) it holds no "*/" and comments only with //."""
    pad = "    " * ind
    a, b, c = c_ident(rng, 1), c_ident(rng), c_ident(rng, 1)
    k = rng.random()
    if k < 0.18:
        return "%s%s = %s + %d;\n" % (pad, a, b, rng.randint(0, 4096))
    if k < 0.26:
        return "%s%s = %s / %s;\n" % (pad, a, b, c)
    if k < 0.34:
        return "%sif (%s == NULL)\n%s    return -%d;\n" % (pad, b, pad, rng.randint(1, 40))
    if k < 0.44:
        return "%slog_msg(%s, %s);\n" % (pad, rng.choice(C_PLAIN), b)
    if k < 0.52:
        pool = C_GLOBS if in_block or rng.random() < 0.8 else C_GLOBS_BOTH
        return "%sn += match_files(%s, %s, &%s);\n" % (pad, b, rng.choice(pool), c)
    if k < 0.60:
        if in_block:
            return "%s%s(%s); // %s\n" % (pad, b, c, prose(rng, rng.randint(2, 7)))
        return "%s%s(%s); /* %s */\n" % (pad, b, c, prose(rng, rng.randint(2, 7)))
    if k < 0.68:
        return "%s// %s\n" % (pad, c_comment_text(rng))
    if k < 0.76:
        return "%s%s->%s = *%s;\n" % (pad, a, c_ident(rng, 1), c)
    if k < 0.84 and ind < 3:
        body = "".join(c_statement(rng, ind + 1, in_block) for _ in range(rng.randint(1, 4)))
        return "%sfor (size_t i = 0; i < %s->count; i++) {\n%s%s}\n" % (pad, b, body, pad)
    if k < 0.90 and ind < 3:
        body = "".join(c_statement(rng, ind + 1, in_block) for _ in range(rng.randint(1, 3)))
        return "%sif (%s > %d) {\n%s%s}\n" % (pad, a, rng.randint(0, 99), body, pad)
    if k < 0.95:
        pool = C_GLOBS if in_block else C_GLOBS + C_GLOBS_BOTH
        return "%sstatic const char *%s_patterns[] = { %s, %s, NULL };\n" % (
            pad, a, rng.choice(pool), rng.choice(pool))
    return "%sreturn %s;\n" % (pad, a)


def c_function(rng, in_block):
    out = []
    if not in_block:
        style = rng.random()
        if style < 0.45:
            out.append("/*\n%s*/\n" % "".join("** %s\n" % c_comment_text(rng)
                                              for _ in range(rng.randint(1, 5))))
        elif style < 0.75:
            out.append("/**\n%s */\n" % "".join(" * %s\n" % c_comment_text(rng)
                                                for _ in range(rng.randint(1, 6))))
        elif style < 0.85:
            out.append("/* %s */\n" % c_comment_text(rng))
    else:
        out.append("// %s\n" % c_comment_text(rng))
    out.append("static %s %s(struct %s *%s, const char *%s)\n{\n" % (
        rng.choice(("int", "size_t", "bool", "void", "double")), c_ident(rng, rng.randint(2, 3)),
        rng.choice(C_WORDS), rng.choice(C_WORDS), rng.choice(C_WORDS)))
    out += [c_statement(rng, 1, in_block) for _ in range(rng.randint(3, 25))]
    out.append("}\n\n")
    return "".join(out)


def c_source_items(seed):
    """An amalgamated C source (one file made of many): file banners, doc
    comments, trailing and line comments, globs in string literals, and
    about once per MiB a commented-out old version of 25 to 35 KB; one such
    block in three holds a comment of its own, whose end closes the block
    early and leaves the block's own end behind as a stray "*/"."""
    rng = random.Random(seed)
    until_block = rng.randint(MIB // 4, MIB)
    until_banner = 0
    while True:
        if until_banner <= 0:
            name = "%s.c" % c_ident(rng)
            item = "/************** Begin file %s ***************************/\n" \
                   "#include <stdio.h>\n#include \"%s.h\"\n\n" % (name, c_ident(rng, 1))
            until_banner = rng.randint(40, 400) * 1024
        elif until_block <= 0:
            size = rng.randint(25000, 35000)
            parts = ["/* Old version, kept until the new %s has shipped once.\n" % c_ident(rng)]
            got = len(parts[0])
            inner_at = rng.randint(size // 5, size * 4 // 5) if rng.random() < 1 / 3 else -1
            while got < size:
                f = c_function(rng, True)
                if 0 <= inner_at <= got:
                    f = "/* %s */\n" % c_comment_text(rng) + f
                    inner_at = -1
                parts.append(f)
                got += len(f)
            parts.append("*/\n\n")
            item = "".join(parts)
            until_block = rng.randint(MIB // 2, MIB * 3 // 2)
        else:
            item = c_function(rng, False)
        until_banner -= len(item)
        until_block -= len(item)
        yield item


JSON_KEYS = ("id", "uuid", "name", "email", "tags", "note", "path", "url", "active", "score",
             "created", "owner", "items", "status", "description")
JSON_STATUS = ("open", "closed", "pending", "", "on hold", "n/a")


def json_string(rng):
    """A JSON string's contents: words, now and then an escaped quote,
    backslash, slash or \\u escape."""
    s = prose(rng, rng.randint(1, 8))
    r = rng.random()
    if r < 0.04:
        s = 'he said \\"%s\\"' % prose(rng, rng.randint(1, 3))
    elif r < 0.07:
        s = "caf\\u00e9 %s" % s
    elif r < 0.09:
        s = "C:\\\\data\\\\%s.csv" % rng.choice(WORDS)
    return s


def json_record(rng, serial):
    f = ['"id":%d' % serial,
         '"uuid":"%08x-%04x-%04x-%04x-%012x"' % (rng.getrandbits(32), rng.getrandbits(16),
                                                rng.getrandbits(16), rng.getrandbits(16),
                                                rng.getrandbits(48)),
         '"name":"%s"' % prose(rng, rng.randint(1, 3)).title()]
    if rng.random() < 0.7:
        f.append('"email":"%s.%s@example.%s"' % (rng.choice(WORDS), rng.choice(WORDS),
                                                 rng.choice(("com", "org", "net"))))
    f.append('"tags":[%s]' % ",".join('"%s"' % rng.choice(WORDS)
                                     for _ in range(rng.randint(0, 5))))
    f.append('"note":"%s"' % (json_string(rng) if rng.random() < 0.6 else ""))
    if rng.random() < 0.3:
        f.append('"url":"https:\\/\\/example.org\\/%s\\/%d"' % (rng.choice(WORDS),
                                                                rng.randint(1, 9999)))
    f.append('"active":%s' % rng.choice(("true", "false", "null")))
    f.append('"score":%d.%02d' % (rng.randint(0, 999), rng.randint(0, 99)))
    f.append('"status":"%s"' % rng.choice(JSON_STATUS))
    f.append('"created":"2026-%02d-%02dT%02d:%02d:%02dZ"' % (
        rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59),
        rng.randint(0, 59)))
    f.append('"owner":{"id":%d,"name":"%s"}' % (rng.randint(1, 500), prose(rng, 2).title()))
    if rng.random() < 0.5:
        f.append('"items":[%s]' % ",".join(
            '{"sku":"%s-%d","qty":%d,"label":"%s"}' % (rng.choice("ABCDEFG"), rng.randint(100, 999),
                                                       rng.randint(1, 9), prose(rng, 2))
            for _ in range(rng.randint(1, 4))))
    if rng.random() < 0.05:
        f.append('"description":"%s"' % prose(rng, rng.randint(40, 400)))
    return "{" + ",".join(f) + "}"


def json_items(seed):
    """Minified JSON, one line: {"records":[{...},{...},...]} ended by "]}\\n"."""
    rng = random.Random(seed)
    yield '{"version":3,"generated":"2026-12-13T00:00:00Z","records":['
    serial = 0
    while True:
        serial += 1
        yield ("," if serial > 1 else "") + json_record(rng, serial)


def md_cell(rng):
    r = rng.random()
    if r < 0.10:
        return ""
    if r < 0.35:
        return str(rng.randint(0, 100000))
    if r < 0.45:
        return "`%s`" % c_ident(rng, rng.randint(1, 2))
    if r < 0.48:
        return "a \\| b"  # an escaped pipe: a stray marker here
    if r < 0.53:
        return "[%s](https://example.org/%s)" % (prose(rng, 2), rng.choice(WORDS))
    return prose(rng, rng.randint(1, 6))


def md_prose_paragraph(rng):
    s = prose(rng, rng.randint(10, 80))
    if rng.random() < 0.05:
        s += " Run `cat %s.log | sort | uniq -c` to count them." % rng.choice(WORDS)
    return s[0].upper() + s[1:] + ".\n\n"


def md_table_items(seed):
    """Markdown documents: headings, prose and pipe tables of 2 to 9 columns
    and 2 to 300 rows; empty cells, escaped pipes, a few tables written
    without the outer pipes, and now and then a shell pipeline in prose."""
    rng = random.Random(seed)
    while True:
        out = ["## %s\n\n" % prose(rng, rng.randint(2, 6)).title()]
        out += [md_prose_paragraph(rng) for _ in range(rng.randint(0, 3))]
        cols = rng.randint(2, 9)
        outer = rng.random() < 0.85

        def row(cells):
            body = " | ".join(cells)
            return ("| %s |\n" % body) if outer else (body + "\n")

        out.append(row([prose(rng, rng.randint(1, 2)).title() for _ in range(cols)]))
        out.append(row([rng.choice(("---", ":---", "---:", ":---:", "------")) for _ in range(cols)]))
        rows = rng.choice((rng.randint(2, 12), rng.randint(10, 60), rng.randint(50, 300)))
        out += [row([md_cell(rng) for _ in range(cols)]) for _ in range(rows)]
        out.append("\n")
        yield "".join(out)


def csv_field_quoted(rng):
    r = rng.random()
    if r < 0.22:
        return '""'
    if r < 0.30:
        return '"%s, %s"' % (prose(rng, 2).title(), rng.choice(("FR", "DE", "UK", "NL")))
    if r < 0.35:
        return '"%s ""%s"" %s"' % (prose(rng, 2), prose(rng, 1), prose(rng, 2))
    if r < 0.37:
        return '"%s\r\n%s"' % (prose(rng, 4), prose(rng, 3))
    return '"%s"' % prose(rng, rng.randint(1, 5))


def csv_items(seed):
    """A CSV export with CR LF line ends: a header, then rows mixing plain
    numbers and dates with quoted fields, some empty (""), some holding a
    comma, a doubled quote or a line break."""
    rng = random.Random(seed)
    yield '"id","customer","city","amount","note","created","status"\r\n'
    serial = 0
    while True:
        serial += 1
        yield "%d,%s,%s,%d.%02d,%s,2026-%02d-%02d,%s\r\n" % (
            serial, csv_field_quoted(rng), csv_field_quoted(rng) if rng.random() < 0.6
            else rng.choice(WORDS).title(), rng.randint(0, 9999), rng.randint(0, 99),
            csv_field_quoted(rng), rng.randint(1, 12), rng.randint(1, 28),
            rng.choice(('"paid"', '""', "open", '"sent"')))


MD_LANGS = ("sh", "python", "c", "js", "", "yaml", "text")


def md_code_block(rng):
    lang = rng.choice(MD_LANGS)
    lines = []
    for _ in range(rng.randint(1, 40)):
        r = rng.random()
        if lang == "sh" and r < 0.15:
            lines.append("for f in `ls %s`; do echo \"$f\"; done" % rng.choice(WORDS))
        elif lang == "js" and r < 0.2:
            lines.append("const %s = `%s ${%s}`;" % (rng.choice(C_WORDS), prose(rng, 3),
                                                     rng.choice(C_WORDS)))
        elif r < 0.5:
            lines.append("%s%s(%s)" % ("    " * rng.randint(0, 2), c_ident(rng), rng.choice(C_WORDS)))
        else:
            lines.append("%s%s = %d" % ("    " * rng.randint(0, 2), rng.choice(C_WORDS),
                                        rng.randint(0, 999)))
    fence = "~~~" if rng.random() < 0.08 else "```"
    return "%s%s\n%s\n%s\n\n" % (fence, lang, "\n".join(lines), fence)


def md_inline_paragraph(rng):
    words = []
    for _ in range(rng.randint(8, 90)):
        r = rng.random()
        if r < 0.06:
            words.append("`%s`" % rng.choice((c_ident(rng), "--" + rng.choice(C_WORDS),
                                              "%s()" % c_ident(rng, 1), "x < y")))
        elif r < 0.065:
            words.append("`` `%s` ``" % rng.choice(C_WORDS))
        else:
            words.append(rng.choice(WORDS))
    s = " ".join(words)
    return s[0].upper() + s[1:] + ".\n\n"


def md_code_items(seed):
    """Markdown documentation: prose with `inline code` (a few double-backtick
    spans), and ``` fenced blocks (a few ~~~), whose code now and then holds a
    backtick of its own (shell command substitution, JavaScript templates)."""
    rng = random.Random(seed)
    while True:
        out = ["# %s\n\n" % prose(rng, rng.randint(2, 6)).title()]
        for _ in range(rng.randint(2, 10)):
            out.append(md_inline_paragraph(rng) if rng.random() < 0.65 else md_code_block(rng))
        yield "".join(out)


def rule_items(seed):
    """Plain text reports: paragraphs of prose ("--" dashes and short "---"
    rules here and there) between ASCII rules of 500 to 4000 '-', LF or CR LF
    per document."""
    rng = random.Random(seed)
    while True:
        eol = "\r\n" if rng.random() < 0.3 else "\n"
        out = []
        for _ in range(rng.randint(1, 12)):
            for _ in range(rng.randint(1, 4)):
                words = prose(rng, rng.randint(8, 120)).split()
                if rng.random() < 0.2:
                    words.insert(rng.randrange(len(words)), "--")
                line = " ".join(words)
                out.append(line[0].upper() + line[1:] + "." + eol)
            if rng.random() < 0.05:
                out.append("---" + eol)
            out.append(eol + "-" * rng.randint(500, 4000) + eol + eol)
        yield "".join(out)


def distinct_pairs(seed):
    """"(n)" pairs, n a shuffle of 0..599999 (every number once), then
    numbers again from the start; pairs side by side or split by a space or
    a line end; now and then one opens with "((". About 500,000 pairs in
    4 MiB, each text distinct."""
    rng = random.Random(seed)
    numbers = list(range(600000))
    rng.shuffle(numbers)
    while True:
        for n in numbers:
            r = rng.random()
            sep = "" if r < 0.4 else (" " if r < 0.93 else "\n")
            yield ("((" if rng.random() < 1 / 1500 else "(") + str(n) + ")" + sep


WP_BLOCKS = ("paragraph", "heading", "image", "list", "quote", "columns", "column", "group",
             "separator", "buttons", "button")


def wp_page(rng, page_no):
    """A page exported from a blog: block comments around every block (the
    same few texts over and over), a few empty comments <!---->, a commented-
    out script, an arrow "-->" in the text now and then, and about once in
    3000 blocks a comment never closed."""
    out = ['<!DOCTYPE html>\n<html>\n<head>\n<title>%s</title>\n' % prose(rng, 3).title(),
           "<!-- page %d, exported 2026-12-01 -->\n</head>\n<body>\n" % page_no]
    for _ in range(rng.randint(5, 40)):
        kind = rng.choice(WP_BLOCKS)
        attrs = ' {"level":%d}' % rng.randint(2, 4) if kind == "heading" else ""
        text = prose(rng, rng.randint(3, 60))
        r = rng.random()
        if r < 0.03:
            text += " --> " + prose(rng, 3)
        elif r < 0.05:
            text = "<!---->" + text
        elif r < 0.06:
            text += '\n<!-- <script src="/js/%s.js"></script> -->' % rng.choice(WORDS)
        if rng.random() < 1 / 3000:
            out.append("<!-- FIXME: %s\n" % prose(rng, 4))
        out.append("<!-- wp:%s%s -->\n<p>%s</p>\n<!-- /wp:%s -->\n\n" % (kind, attrs, text, kind))
    out.append("</body>\n</html>\n")
    return "".join(out)


def wp_items(seed):
    rng = random.Random(seed)
    page = 0
    while True:
        page += 1
        yield wp_page(rng, page)


def crlf_text(seed):
    """Prose wrapped at 72 columns, CR LF line ends, a blank line between
    paragraphs."""
    rng = random.Random(seed)
    while True:
        words = prose(rng, rng.randint(10, 150)).split()
        line = ""
        out = []
        for w in words:
            if line and len(line) + 1 + len(w) > 72:
                out.append(line + "\r\n")
                line = w
            else:
                line = (line + " " + w) if line else w
        out.append(line + ".\r\n\r\n")
        yield "".join(out)


def site_text(seed):
    """Prose with "<\\r\\n>" (X CR LF Y left by an earlier run) about every 100
    to 400 bytes; half of them come after a stray "<" ("a < b", "<-") 0 to
    300 bytes before them, with no ">" in between."""
    rng = random.Random(seed)
    while True:
        if rng.random() < 0.5:
            yield prose(rng, rng.randint(15, 70)) + " <\r\n> "
        else:
            before = prose(rng, rng.randint(0, 20))
            after = prose(rng, rng.randint(0, 50))
            stray = rng.choice(("if %s < %d" % (rng.choice(C_WORDS), rng.randint(1, 99)), "<-",
                                "x<y", "a <= b"))
            yield " ".join(s for s in (before, stray, after) if s) + " <\r\n> "
        if rng.random() < 0.15:
            yield "\n"


def strays_chunks(seed):
    """Adversarial, laid out by chunk on purpose: each 65,536-byte chunk
    opens with 2000 to 6000 stray "(" (in short tokens, no ")"), then "(a)"
    pairs to its end."""
    rng = random.Random(seed)
    while True:
        parts = []
        for _ in range(rng.randint(2000, 6000)):
            parts.append(rng.choice(("(", "f(", ":(", "((")) +
                         rng.choice(("", "x", "12", "ok", "if")) + " ")
        head = "".join(parts)
        assert len(head) < BLOCK // 2
        pairs = "(a) " * ((BLOCK - len(head)) // 4 + 1)
        yield (head + pairs)[:BLOCK]


TOKENS = ("<> ", "<\r\n> ", "<a> ", "word ", "\r\n", "if x < y ")


def token_stream(seed):
    rng = random.Random(seed)
    while True:
        yield rng.choice(TOKENS)


def crlfrun_chunks(runs):
    """`runs` chunks of "<\\r\\n> " repeated (cut where each chunk ends), then
    one chunk that opens with "x <" and goes on with "<\\r\\n> " repeated."""
    body = "<\r\n> " * (BLOCK // 5 + 1)
    tokens = "<\r\n> " * (runs * BLOCK // 5 + 1)
    yield tokens[:runs * BLOCK]
    yield ("x <" + body)[:BLOCK]


# (set name, path under the corpus folder, size in bytes, writer) per file;
# the writer is called as writer(path, size, force).
FORMAT_SETS = ("csrc", "json", "mdtable", "csv", "mdcode", "rules", "pairs", "rerun",
               "crlf", "sites", "strays", "tokens", "crlfrun")


def write_format_corpora(root, sets, force):
    written = 0

    def folder(name):
        d = os.path.join(root, name)
        os.makedirs(d, exist_ok=True)
        return d

    # The whole-stream formats: folder and set name, file name, items, closing text.
    whole = (
        ("csrc", "amalgamation-16m.c", c_source_items(31), ""),
        ("json", "records-16m.json", json_items(32), "]}\n"),
        ("mdtable", "tables-16m.md", md_table_items(33), ""),
        ("csv", "export-16m.csv", csv_items(34), ""),
        ("mdcode", "guide-16m.md", md_code_items(35), ""),
        ("rules", "report-16m.txt", rule_items(36), ""),
    )
    for name, file_name, items, tail in whole:
        if name in sets:
            written += write_whole(os.path.join(folder(name), file_name), 16 * MIB, items,
                                   tail, force)
    if "pairs" in sets:
        written += write_stream(os.path.join(folder("pairs"), "distinct-4m.txt"), 4 * MIB,
                                distinct_pairs(37), force)
    if "rerun" in sets:
        d = folder("rerun")
        for mib in (1, 2):
            first = os.path.join(d, "site-%dm.html" % mib)
            written += write_whole(first, mib * MIB, wp_items(380 + mib), "", force)
            written += run_model(first, os.path.join(d, "site-%dm.pass1.html" % mib),
                                 b"<!--", b"-->", False, True, force)
        for kib in (64, 128):
            first = os.path.join(d, "export-%dk.csv" % kib)
            written += write_whole(first, kib * 1024, csv_items(390 + kib), "", force)
            written += run_model(first, os.path.join(d, "export-%dk.pass1.csv" % kib),
                                 b'"', b'"', False, True, force)
    if "crlf" in sets:
        d = folder("crlf")
        for kib in (64, 128):
            written += write_stream(os.path.join(d, "text-%dk.txt" % kib), kib * 1024,
                                    crlf_text(400 + kib), force)
    if "sites" in sets:
        d = folder("sites")
        for mib in (1, 2, 4):
            written += write_stream(os.path.join(d, "sites-%dm.txt" % mib), mib * MIB,
                                    site_text(410 + mib), force)
    if "strays" in sets:
        d = folder("strays")
        for kib in (128, 256):
            written += write_stream(os.path.join(d, "strays-%dk.txt" % kib), kib * 1024,
                                    strays_chunks(420 + kib), force)
    if "tokens" in sets:
        d = folder("tokens")
        for kib in (256, 512):
            written += write_stream(os.path.join(d, "tokens-%dk.txt" % kib), kib * 1024,
                                    token_stream(430 + kib), force)
    if "crlfrun" in sets:
        d = folder("crlfrun")
        for runs in (4, 5):
            kib = (runs + 1) * 64
            written += write_stream(os.path.join(d, "run-%dk.txt" % kib), kib * 1024,
                                    crlfrun_chunks(runs), force)
    return written


USER_SETS = ("random", "manyrand", "log", "nested", "dense", "html", "angle", "sparse")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "corpus"),
                    help="where to write (default: bench/corpus)")
    ap.add_argument("--only", default="single,many,doubling," + ",".join(USER_SETS + FORMAT_SETS),
                    help="comma-separated sets to write: single, many, doubling, " +
                    ", ".join(USER_SETS + FORMAT_SETS) + " (default all)")
    ap.add_argument("--big", action="store_true",
                    help="also write the 512 MiB files (doubling and sparse)")
    ap.add_argument("--force", action="store_true", help="rewrite files that exist")
    ap.add_argument("--gap", type=int, default=1024,
                    help="mean bytes between two stretches (default 1024)")
    args = ap.parse_args()

    sets = set(s for s in args.only.split(",") if s)
    unknown = sets - {"single", "many", "doubling"} - set(USER_SETS) - set(FORMAT_SETS)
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
    written += write_format_corpora(root, sets, args.force)
    print("gen_corpus: %d file(s) written under %s" % (written, root), file=sys.stderr)


if __name__ == "__main__":
    main()
