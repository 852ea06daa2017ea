#!/usr/bin/env bash
# Measures an earlier commit and this tree in one sitting on this machine, so that a change's
# figures stand beside the figures from before it: the upcoming list of 30,000 items and the list
# check of 10,000 lines (bench_logic), and the start, memory and first byte after its second
# (bench_e2e --quick). Each side is built in Release in a folder of its own; the runs alternate
# (before, after, before, after) so that a noisy moment does not fall on one side only.
#   scripts/bench-compare.sh <commit> [rounds]     (rounds: 2 unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:?usage: scripts/bench-compare.sh <commit> [rounds]}
rounds=${2:-2}
source scripts/setup.sh
ensure_packages

before=build-compare/before
after=build-compare/after
mkdir -p build-compare
if [ ! -d "$before/src" ]; then
    git worktree add -f --detach "$before/src" "$base" >/dev/null
else
    git -C "$before/src" checkout -q --detach "$base"
fi
build() { # <source> <build folder>
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVIVAR_BUILD_BENCH=ON \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$2" -j 2 --target ravivar bench_logic bench_e2e >/dev/null
}
build "$before/src" "$before/build"
build . "$after/build"

logic() { # <build folder>
    "$1/bin/bench_logic" --benchmark_filter='BuildReservList/30000|CheckList/10000' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null \
        | grep -E '_(median|stddev) '
}
for round in $(seq "$rounds"); do
    for side in before after; do
        dir=$before/build
        [ "$side" = after ] && dir=$after/build
        echo "== round $round, $side ($( [ "$side" = before ] && git rev-parse --short "$base" || git rev-parse --short HEAD))"
        logic "$dir"
        "$dir/bin/bench_e2e" "$dir/bin/ravivar" --quick | grep -vE '^figure|targets' || true
    done
done
