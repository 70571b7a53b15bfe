# Sourced by the golden-file scripts with their arguments, after setting
# $root: sets $binary to the tessaly program given first, else to the one
# scripts/build.sh builds, and stops with a message when there is none.
binary=${1:-$root/build/release/tessaly}
if [[ ! -x $binary ]]; then
    echo "$(basename "$0"): no tessaly program at $binary: build it with scripts/build.sh, or give the path of one" >&2
    exit 1
fi
