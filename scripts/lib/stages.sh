# SPDX-License-Identifier: MIT
# The harness of .ci/run: each stage is a step (steps.sh) whose time is the run's budget
# around it, counted in a table, with its processor time, that the run prints at its end,
# after a failure too. A stage runs in the foreground (stage), where the run ends when it
# fails, or in the background (beside) with its output in its log, shown when finish waits
# for it. A run that ends early leaves nothing running behind it.
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

# ci_start LOG_DIR BUDGET_MINUTES: a new LOG_DIR and table; no stage runs past the budget
# from now, and the table is printed when the run ends.
ci_start() {
  CI_LOGS=$1
  rm -rf "$CI_LOGS"
  mkdir -p "$CI_LOGS"
  # Every stage, in the foreground or not, adds a line "name<TAB>seconds<TAB>cpu<TAB>result".
  CI_TABLE=$CI_LOGS/stages
  : >"$CI_TABLE"
  CI_LANES=() CI_LANE_NAMES=()
  MOONPEEK_DEADLINE=$(($(date +%s) + $2 * 60))
  export MOONPEEK_DEADLINE
  trap ci_end EXIT
}

# stage NAME LIMIT_MINUTES COMMAND...: a stage in the foreground; the run ends when it fails.
# It runs in a subshell of its own, as the stages beside it do, so that its processor time
# does not take in theirs: this shell collects theirs as they end. On a terminal, sudo may
# ask for a password, which a process group in the background may not read, so there the
# stage's command stays in the foreground.
stage() {
  (
    [[ ! -t 0 ]] || STEP_FOREGROUND=1
    ci_stage "" "$@"
  ) || exit 1
}

# beside NAME LIMIT_MINUTES COMMAND...: a stage in the background, with no input and its
# output in LOG_DIR/NAME.log; finish waits for it.
beside() {
  local log=$CI_LOGS/${1// /-}.log
  ci_stage "beside host" "$@" </dev/null >"$log" 2>&1 &
  CI_LANES+=("$!")
  CI_LANE_NAMES+=("$1")
  echo "ci: stage $1 runs in the background (log: $log)"
}

# finish: waits for every stage in the background, shows each one's output, and fails the run
# when any of them failed.
finish() {
  local i failed=0
  for i in "${!CI_LANES[@]}"; do
    wait "${CI_LANES[$i]}" || failed=1
    echo
    echo "== ci: the output of ${CI_LANE_NAMES[$i]}, which ran beside host:"
    cat "$CI_LOGS/${CI_LANE_NAMES[$i]// /-}.log"
  done
  CI_LANES=()
  ((failed == 0)) || exit 1
}

# ci_stage WHERE NAME LIMIT_MINUTES COMMAND...: runs the stage as a step, records its time,
# processor time and result, and returns 0 only when it passed. The steps inside it get what
# is left of its time and name themselves in its step file while they run; the table names
# the one that was running when the stage failed.
ci_stage() {
  local where=$1 name=$2 limit=$3 cpu status=0 result running
  # Local, so not passed on to the scripts, whose steps have their own label.
  local STEP_LABEL="== ci"
  shift 3
  export MOONPEEK_STEP_FILE=$CI_LOGS/${name// /-}.step
  : >"$MOONPEEK_STEP_FILE"
  echo
  step "stage $name: $*" $((limit * 60)) "$@" || status=$?
  cpu=$STEP_CPU_SECONDS
  if ((status == 0)); then
    result=passed
  elif ((STEP_RAN_OUT)); then
    result="stopped at its limit, $(duration "$STEP_LIMIT")"
  else
    result="failed (exit $status)"
  fi
  running=$(grep -v '^== ci: ' "$MOONPEEK_STEP_FILE" | tail -1 || true)
  if [[ -n "$running" ]]; then
    result+=" in step '$running'"
    echo "ci: stage $name: the step that was running: $running" >&2
  fi
  printf '%s\t%s\t%s\t%s\n' "$name" "$STEP_SECONDS" "$cpu" "$result${where:+ ($where)}" \
    >>"$CI_TABLE"
  return "$status"
}

# ci_descendants: the process ids under the run's, from one listing of every process's parent
# taken before (so the commands that read it are not among them).
ci_descendants() {
  ps -e -o pid=,ppid= >"$CI_LOGS/processes"
  awk -v top=$$ '{ parent[$1] = $2 }
    END {
      under[top] = 1
      do {
        more = 0
        for (pid in parent) if (!(pid in under) && (parent[pid] in under)) { under[pid] = 1; more = 1 }
      } while (more)
      for (pid in under) if (pid != top) print pid
    }' "$CI_LOGS/processes"
}

# ci_end: when the run ends, every process still under it is stopped (each stage's timeout
# would pass a signal on to its own process group only, and the scripts' steps have groups of
# their own), and the table is printed.
ci_end() {
  local status=$? pids i pid alive
  mapfile -t pids < <(ci_descendants)
  if ((${#pids[@]} > 0)); then
    kill "${pids[@]}" 2>/dev/null || true
    # sbuild and autopkgtest clean up their roots on SIGTERM; what is still there after the
    # grace is killed.
    for ((i = 0; i < KILL_GRACE; i++)); do
      alive=0
      for pid in "${pids[@]}"; do if kill -0 "$pid" 2>/dev/null; then alive=1; fi; done
      ((alive)) || break
      sleep 1
    done
    kill -KILL "${pids[@]}" 2>/dev/null || true
    if ((${#CI_LANES[@]} > 0)); then
      echo "ci: the stages beside host were stopped; their output is in $CI_LOGS/" >&2
    fi
    wait 2>/dev/null || true
  fi
  [[ -s "$CI_TABLE" ]] || return "$status"
  echo
  echo "ci: stages"
  printf '  %-14s %-11s %-11s %s\n' stage time cpu result
  while IFS=$'\t' read -r name took cpu result; do
    printf '  %-14s %-11s %-11s %s\n' "$name" "$(duration "$took")" "$(duration "$cpu")" "$result"
  done <"$CI_TABLE"
  printf '  %-14s %-11s\n' total "$(duration "$SECONDS")"
  return "$status"
}
