#!/usr/bin/env python3
"""Rewrites the SA tag of every record of a SAM stream (standard input to
standard output) from the read's own primary and supplementary records: one
entry per other alignment of the read, with that alignment's full CIGAR (=/X
operations, N introns and soft clips), as `tessaly` needs them. minimap2 writes
the CIGARs of its SA tags with M (and introns as D) even with --eqx.

  minimap2 -ax splice:hq --eqx -Y ... | rewrite_sa_tags.py | samtools sort -o reads.bam -

The records of one read must stand together (name-grouped, as minimap2 writes
them); the script holds one read's records at a time. Every read has exactly
one primary record, so a run of records of one name with no primary record, or
with more than one, means that the read's records are apart or repeated: the
script then stops with status 1 and names the read. So it does, naming the
line, on a record with fewer than the 11 mandatory fields and on a last line
without its line end (a stream cut short). Secondary and unmapped records lose
any SA tag; every other field and tag is written as it came.
"""
import sys

UNMAPPED = 0x4
REVERSE = 0x10
SECONDARY = 0x100
SUPPLEMENTARY = 0x800
MANDATORY_FIELDS = 11  # QNAME to QUAL; the tags follow


class InputError(Exception):
    pass


def cut_short(number):
    return InputError(f"line {number} has no line end: the input was cut short")


def not_a_record(line, number, why):
    """The error for line `number`, which cannot be a record: cut short, or `why`."""
    if not line.endswith(b"\n"):
        return cut_short(number)
    text = line.rstrip(b"\n")
    cut = text[:80].decode("utf-8", "replace") + ("..." if len(text) > 80 else "")
    return InputError(f"line {number} is not a SAM record ({why}): {cut!r}")


def too_few_fields(line, number, count):
    return not_a_record(line, number, f"{count} of the {MANDATORY_FIELDS} mandatory fields")


def flag_of(line, number):
    """The FLAG field of a lone record line, checked for the mandatory fields."""
    tabs = line.count(b"\t")
    if tabs < MANDATORY_FIELDS - 1:
        raise too_few_fields(line, number, tabs + 1)
    first = line.find(b"\t")
    flag = line[first + 1:line.find(b"\t", first + 1)]
    if not flag.isdigit():
        raise not_a_record(line, number, "its FLAG is not a number")
    return int(flag)


def fields_of(line, number):
    fields = line.rstrip(b"\n").split(b"\t")
    if len(fields) < MANDATORY_FIELDS:
        raise too_few_fields(line, number, len(fields))
    if not fields[1].isdigit():
        raise not_a_record(line, number, "its FLAG is not a number")
    return fields


def check_one_primary(name, flags):
    primaries = sum(1 for flag in flags if not flag & (SECONDARY | SUPPLEMENTARY))
    if primaries == 1:
        return
    what = "no primary record" if primaries == 0 else f"{primaries} primary records"
    raise InputError(
        f"the records of read {name.decode('utf-8', 'replace')!r} are apart or repeated: a run of its records "
        f"holds {what} (give each read's records together, as minimap2 writes them)")


def sa_entry(fields):
    strand = b"-" if int(fields[1]) & REVERSE else b"+"
    nm = next((tag[5:] for tag in fields[MANDATORY_FIELDS:] if tag.startswith(b"NM:i:")), b"0")
    return b",".join((fields[2], fields[3], strand, fields[5], fields[4], nm)) + b";"


def write_group(group, first_number, write):
    """Writes one read's records, which start at line `first_number`, with their SA tags rebuilt."""
    if len(group) == 1:
        # Most reads: one record, written as it came unless it has an SA tag.
        line = group[0]
        flag = flag_of(line, first_number)
        if flag & (SECONDARY | SUPPLEMENTARY):  # not primary: the check stops
            check_one_primary(line[:line.find(b"\t")], [flag])
        if b"\tSA:Z:" not in line:
            write(line)
            return
    records = [fields_of(line, first_number + i) for i, line in enumerate(group)]
    flags = [int(fields[1]) for fields in records]
    check_one_primary(records[0][0], flags)
    # one entry per primary or supplementary alignment: neither unmapped nor secondary
    entries = {i: sa_entry(records[i]) for i, flag in enumerate(flags) if not flag & (UNMAPPED | SECONDARY)}
    for i, fields in enumerate(records):
        kept = fields[:MANDATORY_FIELDS] + [tag for tag in fields[MANDATORY_FIELDS:] if not tag.startswith(b"SA:Z:")]
        if i in entries and len(entries) > 1:
            kept.append(b"SA:Z:" + b"".join(entry for j, entry in entries.items() if j != i))
        write(b"\t".join(kept) + b"\n")


def rewrite(lines, write):
    group = []  # the records of one read
    first_number = 0  # the line number of its first record
    name_tab = b""  # their read name with the tab after it
    for number, line in enumerate(lines, 1):
        if group:
            if line.startswith(name_tab):
                group.append(line)
                continue
            write_group(group, first_number, write)
        elif line.startswith(b"@"):  # header lines come before the first record
            if not line.endswith(b"\n"):
                raise cut_short(number)
            write(line)
            continue
        tab = line.find(b"\t")
        if tab <= 0:
            raise too_few_fields(line, number, 1) if tab < 0 else not_a_record(line, number, "no read name")
        group = [line]
        first_number = number
        name_tab = line[:tab + 1]
    if group:
        # Only the last line of a stream cut short lacks its line end.
        if not group[-1].endswith(b"\n"):
            raise cut_short(first_number + len(group) - 1)
        write_group(group, first_number, write)


def main():
    try:
        rewrite(sys.stdin.buffer, sys.stdout.buffer.write)
    except InputError as error:
        print(f"rewrite_sa_tags.py: {error}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
