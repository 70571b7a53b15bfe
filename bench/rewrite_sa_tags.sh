#!/usr/bin/env bash
# Speed of scripts/rewrite_sa_tags.py on a generated name-grouped SAM shaped
# like minimap2's output (one, two or three records a read, minimap2's tags,
# 600 bases with qualities), with `cat > /dev/null` as the floor.
# Run from the repository root:
#   bash bench/rewrite_sa_tags.sh [records (default 300000)] [script (default scripts/rewrite_sa_tags.py)]
set -euo pipefail
records=${1:-300000}
script=${2:-scripts/rewrite_sa_tags.py}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sam="$work/aligned.sam"
python3 - "$records" "$sam" <<'EOF'
import random
import sys

records, path = int(sys.argv[1]), sys.argv[2]
random.seed(7)
bases = "".join(random.choice("ACGT") for _ in range(4096))
quals = "".join(random.choice("+5?I") for _ in range(4096))
tags = "ms:i:1170\tAS:i:1170\tnn:i:0\ttp:A:P\tcm:i:196\ts1:i:584\ts2:i:0\tde:f:0.0017\trl:i:0"
with open(path, "w") as out:
    out.write("@HD\tVN:1.6\tSO:unsorted\n@SQ\tSN:chr1\tLN:248956422\n@SQ\tSN:chr2\tLN:242193529\n")
    written, read = 0, 0
    while written < records:
        read += 1
        parts = min(random.choice((1, 1, 1, 1, 1, 1, 2, 2, 2, 3)), records - written)
        at = random.randrange(len(bases) - 600)
        seq, qual = bases[at:at + 600], quals[at:at + 600]
        places = [(random.choice(("chr1", "chr2")), random.randrange(1, 10**8)) for _ in range(parts)]
        for i, (chrom, pos) in enumerate(places):
            flag = 0 if i == 0 else 2048
            cigar = f"{i * 100}S300=1X{299 - i * 100}=" if i else "300=1X299="
            line = f"read{read}\t{flag}\t{chrom}\t{pos}\t60\t{cigar}\t*\t0\t0\t{seq}\t{qual}\tNM:i:{i + 1}\t{tags}"
            if parts > 1:
                sa = "".join(f"{c},{p},+,{j * 10}S300M{290 - j * 10}S,60,{j + 1};"
                             for j, (c, p) in enumerate(places) if j != i)
                line += f"\tSA:Z:{sa}"
            out.write(line + "\n")
        written += parts
EOF
echo "SAM: $records records, $(du -h "$sam" | cut -f1)"
cat "$sam" >/dev/null  # warm the page cache

# Best of three wall times, in records a second.
run() {
    local label=$1
    shift
    local best=
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@" <"$sam" >/dev/null
        end=$(date +%s.%N)
        best=$(python3 -c "import sys; t = float(sys.argv[2]) - float(sys.argv[1]); b = sys.argv[3]; \
print(min(t, float(b)) if b else t)" "$start" "$end" "$best")
    done
    python3 -c "import sys; t = float(sys.argv[2]); print(f'{sys.argv[1]:<20} {t:6.2f} s  {int(sys.argv[3]) / t:>12,.0f} records/s')" \
        "$label" "$best" "$records"
}
run "cat (floor)" cat
run "rewrite_sa_tags.py" python3 "$script"
