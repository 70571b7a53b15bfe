#!/usr/bin/env python3
"""Writes the synthetic genome, its gene annotation and long reads for the
example data set (see scripts/make-example-data.sh). Deterministic: every
random choice comes from one fixed seed.

Usage: make_example_reads.py OUT_DIR
Writes OUT_DIR/genome.fa, OUT_DIR/genes.gtf and OUT_DIR/reads.fa.
"""
import os
import random
import sys

SEED = 20261214
CHROMOSOMES = [("chr1", 240_000), ("chr2", 180_000), ("chr3", 150_000), ("chrM", 16_000)]

# name, chromosome, strand, gene start (1-based), exon lengths, intron lengths
GENES = [
    ("ALPHA1", "chr1", "+", 10_001, [180, 120, 210, 150, 300], [1_200, 2_500, 900, 1_800]),
    ("BETA2", "chr1", "+", 30_001, [250, 140, 160, 400], [3_000, 1_100, 2_200]),
    ("GAMMA3", "chr1", "-", 70_001, [220, 110, 130, 180, 350], [1_500, 1_000, 2_000, 1_300]),
    ("DELTA4", "chr1", "+", 150_001, [300, 200, 250], [4_000, 2_500]),
    ("EPSILON5", "chr2", "+", 20_001, [200, 150, 175, 225], [2_200, 1_600, 1_900]),
    ("ZETA6", "chr2", "-", 60_001, [260, 140, 190, 310], [1_800, 2_700, 1_200]),
    ("ETA7", "chr2", "+", 120_001, [210, 160, 240], [1_400, 2_100]),
    ("THETA8", "chr3", "-", 15_001, [190, 170, 150, 280], [2_300, 1_700, 1_500]),
    ("IOTA9", "chr3", "+", 60_001, [230, 130, 260, 200], [1_900, 1_300, 2_400]),
    ("KAPPA10", "chr3", "+", 110_001, [240, 180, 330], [2_600, 1_800]),
    ("MTCO1", "chrM", "+", 5_001, [1_500], []),
]

# (5' gene, its exons used, 3' gene, first exon used of it, reads): fusion
# transcripts join the last used exon of the first gene to an exon of the second.
FUSIONS = [
    ("ALPHA1", 3, "EPSILON5", 1, 14),   # chr1 + / chr2 +
    ("GAMMA3", 2, "THETA8", 2, 10),     # chr1 - / chr3 -
    ("ZETA6", 3, "IOTA9", 1, 8),        # chr2 - / chr3 +
    ("ETA7", 2, "KAPPA10", 1, 6),       # chr2 + / chr3 +
    ("DELTA4", 2, "GAMMA3", 2, 5),      # same chromosome, opposite strands
]
# Neighbouring genes on one strand read through into each other.
READ_THROUGHS = [("ALPHA1", "BETA2", 7), ("IOTA9", "KAPPA10", 4)]
PLAIN_READS_PER_GENE = 12

COMPLEMENT = str.maketrans("ACGT", "TGCA")


def reverse_complement(seq):
    return seq.translate(COMPLEMENT)[::-1]


def exons_of(gene):
    """1-based inclusive exon coordinates in genome order."""
    _, _, _, start, exon_lengths, intron_lengths = gene
    exons, pos = [], start
    for i, length in enumerate(exon_lengths):
        exons.append((pos, pos + length - 1))
        pos += length + (intron_lengths[i] if i < len(intron_lengths) else 0)
    return exons


def transcript_exons(genome, gene):
    """Exon sequences in transcript order (5' to 3')."""
    chrom, strand = gene[1], gene[2]
    seqs = [genome[chrom][a - 1:b] for a, b in exons_of(gene)]
    if strand == "-":
        seqs = [reverse_complement(s) for s in reversed(seqs)]
    return seqs


def mutate(rng, seq, rate=0.004):
    """A few substitutions and small indels, as in accurate long reads."""
    out = []
    for base in seq:
        r = rng.random()
        if r < rate:
            out.append(rng.choice([b for b in "ACGT" if b != base]))
        elif r < rate * 1.25:
            continue
        elif r < rate * 1.5:
            out.append(base + rng.choice("ACGT"))
        else:
            out.append(base)
    return "".join(out)


def trim_ends(rng, seq):
    """Reads start and end a little inside the transcript."""
    return seq[rng.randint(0, 30):len(seq) - rng.randint(0, 30)]


def main(out_dir):
    rng = random.Random(SEED)
    genome = {name: "".join(rng.choice("ACGT") for _ in range(length)) for name, length in CHROMOSOMES}
    genes = {g[0]: g for g in GENES}

    with open(os.path.join(out_dir, "genome.fa"), "w") as fa:
        for name, _ in CHROMOSOMES:
            fa.write(f">{name}\n")
            seq = genome[name]
            for i in range(0, len(seq), 60):
                fa.write(seq[i:i + 60] + "\n")

    with open(os.path.join(out_dir, "genes.gtf"), "w") as gtf:
        gtf.write("#!genome-build synthetic example\n")
        for n, gene in enumerate(GENES, start=1):
            name, chrom, strand = gene[0], gene[1], gene[2]
            exons = exons_of(gene)
            gene_id = f"ENSGX{n:08d}.1"
            tx_id = f"ENSTX{n:08d}.1"
            kind = "Mt_protein_coding" if chrom == "chrM" else "protein_coding"
            common = f'gene_id "{gene_id}"; gene_type "{kind}"; gene_name "{name}"; level 2;'
            tx = f'{common} transcript_id "{tx_id}"; transcript_type "{kind}"; transcript_name "{name}-201";'
            tsl = ' transcript_support_level "1"; tag "basic"; tag "Ensembl_canonical";'
            span = (exons[0][0], exons[-1][1])
            gtf.write(f"{chrom}\tEXAMPLE\tgene\t{span[0]}\t{span[1]}\t.\t{strand}\t.\t{common}\n")
            gtf.write(f"{chrom}\tEXAMPLE\ttranscript\t{span[0]}\t{span[1]}\t.\t{strand}\t.\t{tx}{tsl}\n")
            order = exons if strand == "+" else list(reversed(exons))
            for number, (a, b) in enumerate(order, start=1):
                gtf.write(f"{chrom}\tEXAMPLE\texon\t{a}\t{b}\t.\t{strand}\t.\t{tx} exon_number {number};{tsl}\n")

    reads = []
    for name, _, _, _, _, _ in GENES:
        exons = transcript_exons(genome, genes[name])
        for _ in range(PLAIN_READS_PER_GENE):
            reads.append(mutate(rng, trim_ends(rng, "".join(exons))))
    for left, left_exons, right, right_first, count in FUSIONS:
        five = "".join(transcript_exons(genome, genes[left])[:left_exons])
        three = "".join(transcript_exons(genome, genes[right])[right_first:])
        for _ in range(count):
            reads.append(mutate(rng, trim_ends(rng, five + three)))
    for first, second, count in READ_THROUGHS:
        one = "".join(transcript_exons(genome, genes[first]))
        two = "".join(transcript_exons(genome, genes[second]))
        for _ in range(count):
            reads.append(mutate(rng, trim_ends(rng, one + two)))
    rng.shuffle(reads)

    with open(os.path.join(out_dir, "reads.fa"), "w") as fa:
        for n, seq in enumerate(reads, start=1):
            fa.write(f">example/{n}/ccs/transcript\n{seq}\n")


if __name__ == "__main__":
    main(sys.argv[1])
