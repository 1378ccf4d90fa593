#!/usr/bin/env python3
"""Writes a stream whose stretches are all distinct, for the piece list's memory.

    gen_distinct_pieces.py FILE BYTES

Lines "line <x>N-TEXT</x>", N counting from 0 and TEXT a slice of 10 to 200
bytes of a fixed random text of letters and spaces, until the stretches'
texts (N-TEXT) hold BYTES bytes. Every piece is new, so filter mode keeps
them all in its piece list: past 64 MiB they go to its temporary file.
The same arguments always write the same bytes.
"""
import random
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, target = sys.argv[1], int(sys.argv[2])
    rnd = random.Random(1)
    pool = "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz ") for _ in range(1 << 16))
    pieces = n = 0
    with open(path, "w") as f:
        lines = []
        while pieces < target:
            at = rnd.randrange(0, 60000)
            text = "%d-%s" % (n, pool[at:at + rnd.randrange(10, 201)])
            lines.append("line <x>%s</x>\n" % text)
            pieces += len(text)
            n += 1
            if len(lines) >= 10000:
                f.write("".join(lines))
                lines = []
        f.write("".join(lines))
    print("%s: %d pieces, %d bytes of them" % (path, n, pieces), file=sys.stderr)


if __name__ == "__main__":
    main()
