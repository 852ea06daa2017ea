#!/usr/bin/env bash
# Builds the benchmarks (Release, folder build-bench) and prints every figure beside its target.
#   scripts/bench.sh [--quick]   (--quick: fewer repetitions and a 15 s idle window)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ensure_packages
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVIVAR_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j 2
echo "== The upcoming list and the list check (targets: 30,000 items < 50 ms; list check of 10,000 lines < 200 ms)"
build-bench/bin/bench_logic --benchmark_counters_tabular=true
echo "== The running program against the simulated unit"
build-bench/bin/bench_e2e build-bench/bin/ravivar "$@"
echo "== Edits, the command line and a second start (targets: an edit in the list < 2 s; --check of 10,000 lines < 0.5 s; hand-over < 0.3 s)"
build-bench/bin/bench_desktop build-bench/bin/ravivar "$@"
echo "== Idle CPU, an entry five hours ahead: the window shown, minimised (Xvfb and openbox), and --service (targets: shown < 0.5 %; minimised and service 0.0 %)"
build-bench/bin/bench_idle build-bench/bin/ravivar "$@"
echo "== The due second while the editor opens 100,000 lines and while a 10 MB guide file is handed over, beside the program idle (Xvfb, openbox, xdotool)"
build-bench/bin/bench_due build-bench/bin/ravivar "$@"
