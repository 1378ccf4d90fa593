#!/usr/bin/env python3
"""A plain reading of Cleftwise's removal, in Python, for bench/compare.sh.

Regular expressions give other bytes than Cleftwise on some inputs by design
(every piece cut so far is applied again to each later 65,536-byte chunk, in
the order it was cut; a pair split by a chunk boundary is not matched; nested
markers). To check cleftwise-cli's output on those inputs too, compare.sh runs
this step-by-step reading on a prefix of the corpus and compares bytes.

Per chunk of 65,536 bytes (the last may be shorter):
  - if the chunk lacks X or Y, it is copied unchanged;
  - otherwise pieces are collected left to right: after the first X, the text
    up to the first Y is a piece; the search goes on from the second byte of
    that Y, while what is left still holds both X and Y;
  - then, for every piece collected so far in the file (earlier chunks first,
    in order), every X+piece+Y of the chunk is replaced, left to right, by
    X+T+Y (or by T with --remove-markers); with --line-break every X+Y is then
    replaced by X CR LF Y, after each piece.

The only shortcut: a step (one piece's replacement, and the line break after
it) is a function of the chunk's current bytes and the piece alone. When it
left the bytes unchanged, running it again on the same bytes leaves them
unchanged too, so later repeats of that piece are skipped until the bytes
change. This gives exactly the bytes of running every step.

Usage: model.py --start=X --end=Y [--replace=T] [--remove-markers]
                [--line-break] [--chunk N] [--chunk-ends FILE] INPUT OUTPUT
(write --end=-->, not --end -->: a value that begins with "-" needs the "=".)
Exit status 0; 3 when a chunk grows past 16 MiB (the engine refuses those).
"""

import argparse
import sys

MAX_CHUNK_WORK = 16 << 20


def collect(chunk, x, y, pieces):
    rest = chunk
    while True:
        s = rest.find(x)
        rest = rest[s + len(x):]
        e = rest.find(y)
        if e < 0:
            return
        pieces.append(rest[:e])
        rest = rest[e + 1:]
        if x not in rest or y not in rest:
            return


def transform_chunk(chunk, x, y, t, remove_markers, line_break, pieces):
    if x not in chunk or y not in chunk:
        return chunk, False
    collect(chunk, x, y, pieces)
    work = chunk
    fixed = set()  # pieces whose step leaves the current bytes as they are
    xy = x + y
    xcrlfy = x + b"\r\n" + y
    for p in pieces:
        if p in fixed:
            continue
        new = work
        if remove_markers == 0:
            new = new.replace(x + p + y, x + t + y)
        elif remove_markers == 1:
            new = new.replace(x + p + y, t)
        if line_break:
            new = new.replace(xy, xcrlfy)
        if len(new) > MAX_CHUNK_WORK:
            raise OverflowError("chunk grows too large")
        if new is work or new == work:
            fixed.add(p)
        else:
            fixed = set()
            work = new
    return work, True


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--start", required=True)
    ap.add_argument("--end", required=True)
    ap.add_argument("--replace", default="")
    ap.add_argument("--remove-markers", action="store_true")
    ap.add_argument("--line-break", action="store_true")
    ap.add_argument("--chunk", type=int, default=65536)
    ap.add_argument("--chunk-ends", metavar="FILE",
                    help="write each chunk's end offset in the output, one a line")
    ap.add_argument("input")
    ap.add_argument("output")
    a = ap.parse_args()
    enc = lambda s: s.encode("utf-8", "surrogateescape")
    x, y, t = enc(a.start), enc(a.end), enc(a.replace)
    pieces = []
    out = []
    with open(a.input, "rb") as f:
        while True:
            chunk = f.read(a.chunk)
            if not chunk:
                break
            try:
                work, _ = transform_chunk(chunk, x, y, t, 1 if a.remove_markers else 0,
                                          a.line_break, pieces)
            except OverflowError:
                print("model.py: a chunk grows past 16 MiB", file=sys.stderr)
                return 3
            out.append(work)
    with open(a.output, "wb") as f:
        f.write(b"".join(out))
    if a.chunk_ends:
        with open(a.chunk_ends, "w") as f:
            end = 0
            for work in out:
                end += len(work)
                f.write("%d\n" % end)
    return 0


if __name__ == "__main__":
    sys.exit(main())
