#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS]
# A long fuzz run: builds the libFuzzer targets in build-fuzz/ (clang, the
# configuration scripts/test.sh uses) and runs every target registered with
# sorvane_fuzz for SECONDS each (default 600), one after the other. Each
# target starts from its work corpus in the build tree and its seed corpus,
# and the inputs it finds go to the work corpus, so the next run goes on from
# there. Prints per target how long it ran and whether it found anything;
# findings and logs are kept under build-fuzz/fuzz-findings/. Exits non-zero
# on any finding or when no target is found.
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

seconds=${1:-600}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]  (a whole number of seconds per target, default 600)" >&2
  exit 2
fi

scripts/deps.sh

build="build-fuzz"
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DSORVANE_FUZZ=ON -DSORVANE_TESTS=ON -DFUZZ_SECONDS=30 >/dev/null

# The fuzz tests of the smoke run, as ctest knows them (a test's command is
# known once its program is built).
fuzz_tests() { (cd "$build" && ctest -L fuzz --show-only=json-v1); }

names=$(fuzz_tests | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    print(test["name"])
')
if [[ -z "$names" ]]; then
  echo "fuzz.sh: no fuzz targets found in $build" >&2
  exit 1
fi
echo "== building $(wc -l <<<"$names") fuzz targets"
# shellcheck disable=SC2086 # one target name per word
cmake --build "$build" -j2 --target $names

# Name, program, then the corpus folders (the work corpus first), one
# tab-separated line per target.
targets=$(fuzz_tests | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command")
    if not command:
        sys.exit("fuzz.sh: no program for " + test["name"])
    folders = [arg for arg in command[1:] if not arg.startswith("-")]
    print("\t".join([test["name"], command[0]] + folders))
')

findings="$build/fuzz-findings"
mkdir -p "$findings"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=0
summary=()
while IFS=$'\t' read -r name program corpora; do
  read -r -a folders <<<"$corpora"
  log="$findings/$name.log"
  mkdir -p "$findings/$name"
  echo "== $name: ${seconds}s"
  start=$(date +%s)
  status=0
  "$program" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$findings/$name/" \
    "${folders[@]}" >"$log" 2>&1 || status=$?
  ran=$(($(date +%s) - start))
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
  if [[ $status -eq 0 ]]; then
    outcome="nothing found (${runs:-?} runs, corpus ${folders[0]})"
  else
    failed=1
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
    outcome="FOUND: exit $status, input ${artifact:-not written}, log $log"
    tail -n 40 "$log" >&2
  fi
  summary+=("$(printf '%-28s %6ss  %s' "$name" "$ran" "$outcome")")
done <<<"$targets"

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
