#!/usr/bin/env python3
"""Rewrites the SA tag of every record of a SAM stream (stdin to stdout) from
the read's own primary and supplementary records: one entry per other
alignment of the read, with that alignment's full CIGAR (=/X operations and
soft clips), as the aligners that `tessaly` is made for write them. Records of
one read must stand together (name-grouped input, as minimap2 writes it).
"""
import sys


def flush(group, out):
    # primary and supplementary alignments: not unmapped (4), not secondary (256)
    alignments = [r for r in group if not int(r[1]) & 0x104]
    for record in group:
        fields = [f for f in record if not f.startswith("SA:Z:")]
        if record in alignments and len(alignments) > 1:
            entries = []
            for other in alignments:
                if other is record:
                    continue
                strand = "-" if int(other[1]) & 0x10 else "+"
                nm = next((f[5:] for f in other[11:] if f.startswith("NM:i:")), "0")
                entries.append(f"{other[2]},{other[3]},{strand},{other[5]},{other[4]},{nm};")
            fields.append("SA:Z:" + "".join(entries))
        out.write("\t".join(fields) + "\n")


def main():
    group, name = [], None
    for line in sys.stdin:
        if line.startswith("@"):
            sys.stdout.write(line)
            continue
        record = line.rstrip("\n").split("\t")
        if record[0] != name and group:
            flush(group, sys.stdout)
            group = []
        name = record[0]
        group.append(record)
    if group:
        flush(group, sys.stdout)


if __name__ == "__main__":
    main()
