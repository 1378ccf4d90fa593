#!/usr/bin/env python3
"""Writes a git checkout of small text files for the pipeline benchmark.

    gen_git_tree.py [FOLDER] [--files N] [--force]

FOLDER (default bench/corpus/gittree) gets N (default 20000) files in a tree
of folders 1 to 4 deep, as a source tree has them: sizes from 100 bytes to
about 8 KiB (most under 2 KiB), several extensions, prose and code-like lines
with <removeme>...</removeme> stretches at random places (some spanning a line
end, some files with none, a few with a stray marker). Every file name is
distinct across the tree, so that results written flat into one folder do not
replace each other. Then `git init`, `git add` and one commit. The same
command always writes the same files (Python 3, standard library only).
"""

import argparse
import os
import random
import shutil
import subprocess
import sys

WORDS = ("the a of to and in is it for on with as was by at from that this "
         "value table index parser buffer record cache stream option folder "
         "result error marker line file chunk reader writer config").split()
EXTS = (".txt", ".md", ".c", ".h", ".html", ".cfg", ".py", ".log")


def text_line(rnd):
    kind = rnd.random()
    if kind < 0.5:
        return " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(3, 14)))
    if kind < 0.75:
        return "%s = %d" % (rnd.choice(WORDS), rnd.randint(0, 99999))
    if kind < 0.9:
        return "    if (%s < %d) { %s(); }" % (rnd.choice(WORDS), rnd.randint(0, 99),
                                               rnd.choice(WORDS))
    return ""


def file_body(rnd):
    size = min(int(rnd.lognormvariate(6.6, 0.8)) + 100, 8192)
    out = []
    total = 0
    with_markers = rnd.random() < 0.85
    while total < size:
        line = text_line(rnd)
        if with_markers and rnd.random() < 0.2:
            # A stretch at a random place in the line; one in five runs on
            # to the next line.
            cut = rnd.randint(0, len(line))
            inner = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(0, 6)))
            if rnd.random() < 0.2:
                inner += "\n" + text_line(rnd)
            line = line[:cut] + "<removeme>" + inner + "</removeme>" + line[cut:]
        elif rnd.random() < 0.01:
            line += rnd.choice(("<removeme>", "</removeme>"))
        out.append(line)
        total += len(line) + 1
    return ("\n".join(out) + "\n").encode()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "corpus", "gittree"))
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--force", action="store_true")
    args = ap.parse_args()
    if os.path.exists(os.path.join(args.folder, ".git")) and not args.force:
        print("gen_git_tree: %s exists (--force writes it again)" % args.folder)
        return 0
    shutil.rmtree(args.folder, ignore_errors=True)
    rnd = random.Random(20000)

    # Folders: a tree 1 to 4 deep with a few dozen files in each.
    folders = []
    def grow(path, depth):
        folders.append(path)
        if depth < 4:
            for i in range(rnd.randint(2, 7) if depth < 2 else rnd.randint(0, 4)):
                grow(os.path.join(path, "%s%d" % (rnd.choice(WORDS), i)), depth + 1)
    for top in ("src", "docs", "tests", "tools", "data", "web"):
        grow(top, 1)
    for n in range(args.files):
        folder = os.path.join(args.folder, rnd.choice(folders))
        os.makedirs(folder, exist_ok=True)
        name = "%s_%05d%s" % (rnd.choice(WORDS), n, rnd.choice(EXTS))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(file_body(rnd))

    env = dict(os.environ, GIT_AUTHOR_DATE="2026-12-13T00:00:00Z",
               GIT_COMMITTER_DATE="2026-12-13T00:00:00Z")
    git = ["git", "-C", args.folder, "-c", "user.name=bench", "-c", "user.email=bench@example.com"]
    subprocess.run(git + ["init", "-q"], check=True, env=env)
    subprocess.run(git + ["add", "-A"], check=True, env=env)
    subprocess.run(git + ["commit", "-q", "-m", "generated tree"], check=True, env=env)
    count = subprocess.run(git + ["ls-files"], check=True, capture_output=True).stdout.count(b"\n")
    print("gen_git_tree: %d files in %d folders, committed under %s"
          % (count, len(folders), args.folder))
    return 0


if __name__ == "__main__":
    sys.exit(main())
