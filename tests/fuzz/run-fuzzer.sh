#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one libFuzzer target for MOONPEEK_FUZZ_SECONDS (60 unless set) from its committed seeds,
# which it only reads, into a scratch folder of its own that each run starts afresh: the corpus
# it grows, its log, the inputs that failed, and a line of its final figures, which is also
# what it prints. On a failure it prints the log but for its progress lines.
#   run-fuzzer.sh NAME FUZZER SEEDS SCRATCH
set -euo pipefail
name=$1 fuzzer=$2 seeds=$3 scratch=$4
seconds=${MOONPEEK_FUZZ_SECONDS:-60}

rm -rf "$scratch"
mkdir -p "$scratch/corpus"
status=0
# -timeout catches an input that hangs; -max_total_time is looked at between inputs, so the
# run ends within that many seconds of its time.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$scratch/" "$scratch/corpus" "$seeds" >"$scratch/log" 2>&1 || status=$?

figure() { grep -E -o "$1" "$scratch/log" | tail -1 | tr -s ' ' || true; }
echo "fuzzer $name: $(figure 'stat::number_of_executed_units: +[0-9]+')," \
  "$(figure 'stat::new_units_added: +[0-9]+'), $(figure 'cov: [0-9]+ ft: [0-9]+')" |
  tee "$scratch/stats"
if ((status != 0)); then
  # Without its progress lines (ctest keeps only the start of a long output): what it loaded,
  # what failed and where, and the input.
  grep -v -E '^#[0-9]+' "$scratch/log" || true
  echo "fuzzer $name failed ($status); its log and the input that failed are in $scratch" >&2
fi
exit "$status"
