#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (folder build-fuzz) and runs each for a while.
#   scripts/fuzz.sh [seconds per target, default 30] [target name pattern]
# Crashes are saved under build-fuzz/findings/<target>/; the run fails when any target finds one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
pattern=${2:-}
if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ not found; skipped"
    exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRAVIVAR_BUILD_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j 2
status=0
for target in build-fuzz/bin/fuzz_*; do
    name=$(basename "$target")
    [[ -n "$pattern" && "$name" != *$pattern* ]] && continue
    corpus=build-fuzz/corpus/$name
    findings=build-fuzz/findings/$name
    mkdir -p "$corpus" "$findings"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    echo "fuzz: $name for ${seconds}s"
    if ! QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "${seeds[@]}" \
        >"build-fuzz/$name.log" 2>&1; then
        echo "fuzz: $name FOUND A PROBLEM (see build-fuzz/$name.log and $findings/)"
        tail -n 40 "build-fuzz/$name.log"
        status=1
    else
        grep -E '^stat::number_of_executed_units|^Done' "build-fuzz/$name.log" | tr '\n' ' '
        echo
    fi
done
exit $status
