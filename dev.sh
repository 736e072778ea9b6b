#!/usr/bin/env bash
# Developer entry point.
#   ./dev.sh test [--sanitize]   build and run every test
#   ./dev.sh test --tsan         build and run the cross-thread tests with ThreadSanitizer
#   ./dev.sh demo [args...]      build and run the demo host
#   ./dev.sh bench [filter]      build and run the benchmarks
#   ./dev.sh bench --smoke       run each benchmark program once, briefly (CI)
#   ./dev.sh fuzz [seconds]      build the fuzz targets with clang and run each (30 s)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config qtbase5-dev libqt5svg5-dev libgtest-dev libgmock-dev libbenchmark-dev
    media-types libpsl-dev g++-mingw-w64-x86-64)
# Only the fuzz command needs these: clang and its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

ensure_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null \
            || { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

jobs() { nproc 2>/dev/null || echo 4; }

# CI builds treat warnings as errors; a developer's build only shows them.
werror() { if [ "${CI:-}" = true ]; then echo -DVCEF_WERROR=ON; else echo -DVCEF_WERROR=OFF; fi; }

configure_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$(werror)" "$@" >/dev/null
    cmake --build "$dir" -j "$(jobs)"
}

run_tests() {
    local dir=$1
    export QT_QPA_PLATFORM=offscreen
    VCEF_FULL_TEST_RUN=1 ctest --test-dir "$dir" -j "$(jobs)" --output-on-failure --timeout 180 --no-tests=error
}

cmd=${1:-test}
shift || true
case "$cmd" in
test)
    ensure_packages
    if [ "${1:-}" = "--sanitize" ]; then
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
        export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVCEF_SANITIZE=ON -DVCEF_BENCH=OFF
        run_tests build-asan
    elif [ "${1:-}" = "--tsan" ]; then
        # Qt and glib are not built with the sanitizer; .ci/tsan.supp says
        # what of theirs is left unchecked and why.
        export TSAN_OPTIONS="suppressions=$PWD/.ci/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
        configure_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVCEF_SANITIZE_THREAD=ON -DVCEF_BENCH=OFF
        run_tests build-tsan
    else
        configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVCEF_BENCH=OFF
        run_tests build
        .ci/windows_headers
    fi
    ;;
demo)
    ensure_packages
    configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVCEF_BENCH=OFF
    if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        export QT_QPA_PLATFORM=offscreen
    fi
    exec ./build/vcef-demo "$@"
    ;;
bench)
    ensure_packages
    # Only the benchmark programs: the tests are not needed here.
    cmake -S . -B build-bench -G Ninja "$(werror)" -DCMAKE_BUILD_TYPE=Release -DVCEF_BENCH=ON >/dev/null
    cmake --build build-bench -j "$(jobs)" --target vcef_bench
    export QT_QPA_PLATFORM=offscreen
    args=()
    limit=900
    if [ "${1:-}" = "--smoke" ]; then
        limit=300
        # Each program once for a moment, so a hang or a crash fails; the
        # ratios of so short a run mean nothing and decide nothing.
        args=(--benchmark_min_time=0.01 --benchmark_repetitions=1)
    elif [ -n "${1:-}" ]; then
        args=(--benchmark_filter="$1")
    fi
    failed=()
    for b in build-bench/bench/bench_*; do
        [ -f "$b" ] && [ -x "$b" ] || continue
        echo "== $(basename "$b")"
        timeout --kill-after=10 "$limit" "$b" "${args[@]}" || failed+=("$(basename "$b") (exit $?)")
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "benchmarks failed: ${failed[*]}" >&2
        exit 1
    fi
    ;;
fuzz)
    seconds=${1:-30}
    PACKAGES+=("${FUZZ_PACKAGES[@]}")
    ensure_packages
    cmake -S . -B build-fuzz -G Ninja "$(werror)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DVCEF_FUZZ=ON -DVCEF_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$(jobs)" --target vcef_fuzz
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    failed=()
    for f in build-fuzz/fuzz/fuzz_*; do
        [ -f "$f" ] && [ -x "$f" ] || continue
        name=$(basename "$f")
        # The corpus grows from run to run; a dictionary beside the source
        # gives the parser's tokens.
        mkdir -p "build-fuzz/fuzz/corpus/$name"
        dict=()
        [ -f "fuzz/${name#fuzz_}.dict" ] && dict=("-dict=$PWD/fuzz/${name#fuzz_}.dict")
        echo "== $name (${seconds} s)"
        if (cd build-fuzz/fuzz && "./$name" -max_total_time="$seconds" -max_len=9000 -print_final_stats=1 \
                "${dict[@]}" "corpus/$name") >"build-fuzz/fuzz/$name.log" 2>&1; then
            grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)' \
                "build-fuzz/fuzz/$name.log" || true
        else
            tail -n 60 "build-fuzz/fuzz/$name.log"
            failed+=("$name")
        fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "fuzz targets failed: ${failed[*]} (crash inputs are in build-fuzz/fuzz)" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 test [--sanitize | --tsan] | demo [args] | bench [filter | --smoke] | fuzz [seconds]" >&2
    exit 2
    ;;
esac
