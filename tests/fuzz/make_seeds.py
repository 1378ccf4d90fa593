#!/usr/bin/env python3
"""Writes the seed inputs of engine_fuzz into tests/fuzz/seeds/, and those of
engine_work_fuzz into tests/fuzz/work_seeds/.

Each seed is laid out as engine_fuzz.cpp reads it: one byte of options
(remove markers = b % 3, line break = b / 3 % 3, chunk size = 1 + b / 9 % 28,
or 65,536 when b is 252 or more),
then the start marker, the end marker and the replacement (each a length
byte and at most 6, 6 and 12 bytes), then the file content. The chunks are small, so
every seed runs through many of them and pieces recur across chunks.
engine_work_fuzz reads the same layout but for the first byte's chunk size:
65,536 when b / 9 % 28 is a multiple of 3, else 16 times it.
Run it again after changing it; the output is the same every time.
"""

import random
from pathlib import Path

SEEDS = Path(__file__).resolve().parent / "seeds"


def seed(remove_markers, line_break, chunk, x, y, t, content):
    assert 0 <= remove_markers <= 2 and 0 <= line_break <= 2
    assert 1 <= chunk <= 28 or (chunk == 65536 and remove_markers + 3 * line_break <= 3)
    fields = [s.encode() if isinstance(s, str) else s for s in (x, y, t)]
    assert len(fields[0]) <= 6 and len(fields[1]) <= 6 and len(fields[2]) <= 12
    assert fields[0] and fields[1]
    # engine_fuzz runs a replacement that holds a marker on short contents only.
    content = content.encode() if isinstance(content, str) else content
    assert len(content) <= 160 or (fields[0] not in fields[2] and fields[1] not in fields[2])
    whole = 252 if chunk == 65536 else 9 * (chunk - 1)
    out = bytes([remove_markers + 3 * line_break + whole])
    for f in fields:
        out += bytes([len(f)]) + f
    return out + content


def c_source():
    return """/* files.c */
#include <stdio.h>

/* globs */
static const char *p[] = {"src/*.c", "lib/*.c", /* more */ "src/*.h"};

/**/
int main(void) {
    int n = 3; /* count */
    for (int i = 0; i < n; ++i) /* each */
        puts(p[i]); /* "src/*.c" */
    /* two
       lines */
    printf("%s\\n", "src/*.c"); /* again */
    return 0; /* done */ /**/
}
/* end */ /* each */ /* count */
"""


def json_text():
    files = ",".join(
        '{"path":"src/%s.c","size":%d,"tags":["%s",""]}' % (n, 100 + 7 * i, n[:2])
        for i, n in enumerate(["main", "util", "io", "main", "parse", "util"]))
    return ('{"name":"cleftwise","version":"1.0.0","empty":"","files":[%s],'
            '"note":"say \\"hi\\"","list":["a","b","a","",""]}' % files)


def markdown_tables():
    rows = [("a.txt", "12", ""), ("b.md", "3", "draft"), ("", "0", ""), ("a.txt", "12", "")]
    text = "# Sizes\n\n| Name | Bytes | Note |\n|------|------:|------|\n"
    for name, size, note in rows * 3:
        text += "| %s | %s | %s |\n" % (name, size, note)
    return text + "\nA pipe | alone, and || two.\n\n|x|y|\n|-|-|\n|1||\n"


def csv_quoted():
    lines = ['id,"name","note"']
    for i, (name, note) in enumerate([("Smith, J", ""), ("", "say \"\"hi\"\""),
                                      ("Lee", ""), ("Smith, J", "x"), ("", ""),
                                      ("O'Neil", "a,b")] * 2):
        lines.append('%d,"%s","%s"' % (i, name, note))
    return "\r\n".join(lines) + "\r\n"


def markdown_inline_code():
    return ("Run `make` first, then `make test`.\n"
            "An empty `` span, a ``double`` tick and a lone ` here.\n"
            "Use `git status` and `make`; `make` again.\n\n"
            "```\ncode block\n```\n\n"
            "Options: `-v`, `--quiet`, ``, `-v`.\n") * 2


def ascii_rules():
    rule = "-" * 40
    text = ""
    for title in ["Summary", "Details", "Summary", "Notes"]:
        text += rule + "\n" + title + "\n" + rule + "\n"
        text += "+------+------+\n| a    | b    |\n+------+------+\n"
        text += "text -- dash --- more ----- end\n"
    return text + "--------\n----\n--------------------\n"


def paren_pairs():
    text = ""
    for i in range(60):
        text += "(%d) " % (i % 7)
        if i % 9 == 4:
            text += "(("
        if i % 13 == 0:
            text += "\n"
    return text


def html_line_break_output():
    # What a line-break run left of an HTML file's comments, now run again.
    return ("<html>\n<body>\n<!--\r\n-->\n<p>one</p><!--\r\n--><p>two</p>\n"
            "<!-- a note -->\n<p>three</p>\n<!--\r\n-->\n<!---->\n"
            "<!-- <!--\r\n--> -->\n</body>\n</html>\n") * 3


def csv_line_break_output():
    # What a line-break run left of a CSV file with empty fields, run again.
    lines = []
    for i in range(16):
        lines.append('%d,"\r\n","name %d",""' % (i, i % 3) if i % 2 else '%d,"\r\n","\r\n"' % i)
    return "\r\n".join(lines) + "\r\n"


def crlf_text():
    return "".join("line %d of the text\r\n" % i + ("\r\n" if i % 4 == 3 else "")
                   for i in range(30)) + "a lone\r here\n and a lone LF\r\n"


def stray_before_line_break_sites():
    text = ""
    for i in range(40):
        text += ("<<\r\n>" if i % 2 else "<\r\n>") + " item %d " % i
        if i % 6 == 5:
            text += "\r\n"
    return text


def stray_paren_then_pairs():
    text = ""
    for i in range(80):
        text += "( " if i % 5 == 0 else ""
        text += "(a) "
        text += "(b)" if i % 7 == 3 else ""
    return text + "(\n"


def line_break_tokens():
    rng = random.Random(12)
    tokens = ["<> ", "<\r\n> ", "<a> ", "word "]
    return "".join(rng.choice(tokens) for _ in range(220))


def seeds():
    return {
        "c_comments": seed(1, 0, 27, "/*", "*/", "", c_source()),
        "json_quotes": seed(0, 0, 24, '"', '"', "", json_text()),
        "markdown_tables": seed(0, 0, 20, "|", "|", "", markdown_tables()),
        "csv_quoted_line_break": seed(0, 1, 22, '"', '"', "", csv_quoted()),
        "markdown_inline_code": seed(0, 1, 25, "`", "`", "", markdown_inline_code()),
        "ascii_rules": seed(0, 1, 28, "----", "----", "", ascii_rules()),
        "paren_pairs": seed(0, 0, 16, "(", ")", "", paren_pairs()),
        "html_comments_again": seed(0, 1, 28, "<!--", "-->", "", html_line_break_output()),
        "csv_line_breaks_again": seed(0, 1, 19, '"', '"', "", csv_line_break_output()),
        "cr_lf_markers": seed(0, 1, 21, "\r", "\n", "", crlf_text()),
        "line_break_sites_stray_start": seed(0, 1, 17, "<", ">", "",
                                             stray_before_line_break_sites()),
        "stray_paren_then_pairs": seed(1, 0, 13, "(", ")", "", stray_paren_then_pairs()),
        "line_break_tokens": seed(0, 1, 26, "<", ">", "", line_break_tokens()),
        # Markers that overlap themselves, with a replacement that holds them.
        "docstring_quotes": seed(0, 0, 65536, '"""', '"""', '"' * 9, '"' * 30),
        "run_of_a": seed(0, 0, 65536, "aaa", "aaa", "a" * 12, "a" * 18 + "\n"),
        "runs_of_a_between_z": seed(0, 0, 65536, "aa", "aa", "aazaaaaaa",
                                    "aazaaaaaaaaaaaaaaaaaaaazaaaaaaaazaaaa"),
        "rules_around_cr": seed(0, 0, 65536, "======", "=====", "=", "=" * 96 + "\r" + "=" * 33),
        "dashes_with_dot_and_cr": seed(0, 0, 65536, "----", "----", "---",
                                       "-" * 37 + "." + "-" * 25 + "\r" + "-" * 16 + "\n"),
        "high_bytes": seed(0, 0, 65536, b"\xff" * 5, b"\xff" * 5, b"\xff" * 4,
                           b"\xff" * 56 + b"\n" + b"\xff" * 24),
    }


WORK_SEEDS = Path(__file__).resolve().parent / "work_seeds"


def work_seed(remove_markers, line_break, x, y, t, content):
    """A seed of engine_work_fuzz, in whole chunks of 65,536 bytes."""
    fields = [s.encode() if isinstance(s, str) else s for s in (x, y, t)]
    assert len(fields[0]) <= 6 and len(fields[1]) <= 6 and len(fields[2]) <= 12
    out = bytes([remove_markers + 3 * line_break])
    for f in fields:
        out += bytes([len(f)]) + f
    return out + (content.encode() if isinstance(content, str) else content)


def work_seeds():
    """Inputs whose work once grew far faster than their input and output."""
    return {
        "pairs_that_recreate_themselves": work_seed(0, 0, "<", ">", "<>", "<>" * 1000),
        "cr_cr_lf_before_cr_lfs_markers_removed": work_seed(1, 1, "\r", "\n", "\r",
                                                            "\r\r\n" + "\r\n" * 800),
        "cr_lf_markers_on_cr_lfs": work_seed(0, 1, "\r\n", "\r\n", "\n", "\r\n" * 1600),
        "comments_one_unclosed": work_seed(0, 1, "<!--", "-->", "",
                                           "<!--\r\n--> " * 4000 + "<!--<!--\r\n--> " * 2000),
        "two_byte_markers_one_unclosed": work_seed(0, 1, "ab", "cd", "",
                                                   "ab\r\ncd " * 4000 + "abab\r\ncd " * 2000),
        "bold_beside_runs_of_stars": work_seed(
            0, 1, "**", "**", "", ("**b**value text" + "*" * 130 + "b" + "*" * 18 + "\r\n") * 75),
        "cr_cr_lf_lf_between_spaces": work_seed(
            0, 1, "\r", "\n", "\r\r", ("\r\r\n\n" + " " * 38 + "\r\n" + " " * 38) * 400),
    }


def main():
    SEEDS.mkdir(exist_ok=True)
    for name, data in seeds().items():
        (SEEDS / name).write_bytes(data)
    WORK_SEEDS.mkdir(exist_ok=True)
    for name, data in work_seeds().items():
        (WORK_SEEDS / name).write_bytes(data)


if __name__ == "__main__":
    main()
