#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, each for SECONDS, on its seeds, its committed corpus and
# what earlier runs found (kept in BUILD/fuzz/work/<target>), FUZZ_JOBS targets at a time (one
# per core unless told): each target is one process of its own, so two cores run two targets.
# The slowest targets start first, so that the last to finish is not one that started late.
#   [FUZZ_RUNS=N] [FUZZ_JOBS=J] scripts/fuzz.sh BUILD [SECONDS] [TARGET...]
# With FUZZ_RUNS a target stops after N executions, or after SECONDS if that comes first
# (`make fuzz` runs each to ten million executions that way).
# Prints each target's executions, time, executions a second and findings, and the time of the
# whole run; exits 1 when any target found something (the input is then in
# BUILD/fuzz/artifacts/<target>/).
set -uo pipefail
build=${1:?usage: scripts/fuzz.sh BUILD [SECONDS] [TARGET...]}
seconds=${2:-60}
runs=${FUZZ_RUNS:--1}
jobs=${FUZZ_JOBS:-$(nproc)}
shift $(( $# >= 2 ? 2 : 1 ))
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz="$build/fuzz"
targets=("$@")
# Slowest first (fuzz/README.md has the rates).
[ ${#targets[@]} -eq 0 ] && targets=(codeplug kit link config srecord)

# The largest input of each target, as CTest runs it.
declare -A max_len=([srecord]=12288 [config]=4096 [link]=2048 [codeplug]=12288 [kit]=24576)

for t in "${targets[@]}"; do
    [ -x "$fuzz/fuzz_$t" ] || { echo "no fuzz target $fuzz/fuzz_$t (build with make fuzz-build)"; exit 2; }
done

# One target, to the end; its summary line goes to BUILD/fuzz/artifacts/<target>/last-run.summary
# and its exit status is the target's (non-zero: a finding).
run_target() {
    local t=$1 exe="$fuzz/fuzz_$1"
    mkdir -p "$fuzz/work/$t" "$fuzz/artifacts/$t"
    local corpora=("$fuzz/work/$t" "$fuzz/seeds/$t")
    [ -d "$root/fuzz/corpus/$t" ] && corpora+=("$root/fuzz/corpus/$t")
    local log="$fuzz/artifacts/$t/last-run.log" summary="$fuzz/artifacts/$t/last-run.summary"
    rm -f "$summary"
    local start rc took executed rate finding="none"
    start=$(date +%s)
    "$exe" -runs="$runs" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len="${max_len[$t]:-4096}" \
        -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/$t/" "${corpora[@]}" >"$log" 2>&1
    rc=$?
    took=$(( $(date +%s) - start ))
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    if [ $rc -ne 0 ]; then
        finding=$(grep -m1 -E "ERROR: |runtime error|fuzz finding|ALARM|leak" "$log" || echo "exit $rc")
        { echo "-- fuzz_$t failed; the end of $log:"; tail -40 "$log"; } >&2
    fi
    echo "fuzz_$t: ${executed:-?} executions in $took s (${rate:-?} a second); findings: $finding" >"$summary"
    echo "== fuzz_$t done after $took s"
    return $rc
}

whole_start=$(date +%s)
failed=0
running=0
# Waits for one running target to end.
reap_one() {
    wait -n || failed=1
    running=$((running - 1))
}
for t in "${targets[@]}"; do
    [ "$running" -ge "$jobs" ] && reap_one
    if [ "$runs" -ge 0 ]; then echo "== fuzz_$t: $runs executions, at most $seconds s"; else echo "== fuzz_$t: $seconds s"; fi
    run_target "$t" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do reap_one; done
for t in "${targets[@]}"; do
    cat "$fuzz/artifacts/$t/last-run.summary" 2>/dev/null || echo "fuzz_$t: no summary (see $fuzz/artifacts/$t/last-run.log)"
done
echo "all targets, $jobs at a time: $(( $(date +%s) - whole_start )) s"
exit $failed
