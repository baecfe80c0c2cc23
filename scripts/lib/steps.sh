# SPDX-License-Identifier: MIT
# Bounded, timed steps, for the scripts' steps and CI's stages alike: a step prints its name
# and limit, runs its command under timeout, then prints how long it took, or that it ran out.
#
# Limits nest. A step run inside another (or inside a stage of .ci/run) gets at most what is
# left of the enclosing one's time, less the grace and a few seconds to report: so when time
# runs out, it is the innermost step that is stopped, and its line names it. The enclosing
# end travels down in MOONPEEK_DEADLINE (seconds since the epoch). Where MOONPEEK_STEP_FILE is
# set, it holds the name of the innermost step running, and after a failure the one that
# failed, for the stage around it to name.

# KILL_GRACE: the seconds a command stopped at its limit has, after SIGTERM, to clean up
# (sbuild and autopkgtest take down their roots) before it is killed.
KILL_GRACE=30

# duration SECONDS: "1 min 05 s".
duration() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

# children_cpu_seconds: sets CHILDREN_CPU_SECONDS to the processor time, user and system, in
# whole seconds, of every process this shell has waited for, as the kernel counts it: a step's
# or stage's whole tree, as each of its processes waits for its own. The difference across a
# command is what it used. (A variable, not output: in a command substitution it would be a
# new process's count.)
children_cpu_seconds() {
  local stat fields
  read -r stat <"/proc/$BASHPID/stat"
  # After the command's name, in parentheses and perhaps with spaces: the state is the first
  # field, the children's user and system ticks the 14th and 15th.
  read -r -a fields <<<"${stat##*) }"
  CHILDREN_CPU_SECONDS=$(((fields[13] + fields[14]) / CLOCK_TICKS))
}
CLOCK_TICKS=$(getconf CLK_TCK)

# say TEXT...: a line of the script's, starting with STEP_LABEL (the script's name unless set);
# die TEXT...: the same as a failure, on standard error, and the script ends.
say() { echo "${STEP_LABEL:-$(basename "$0")}: $*"; }
die() {
  echo "${STEP_LABEL:-$(basename "$0")}: FAIL: $*" >&2
  exit 1
}

# step NAME LIMIT_SECONDS COMMAND...: runs COMMAND with a time limit, then prints how long it
# took; past the limit it is ended and the line names the step. COMMAND's status is returned;
# STEP_SECONDS is how long it took, STEP_CPU_SECONDS the processor time its processes used,
# STEP_LIMIT the limit it had, and STEP_RAN_OUT 1 when it
# was stopped there. The lines start with STEP_LABEL, the script's name unless set. With
# STEP_FOREGROUND=1 (for this call alone) COMMAND stays in the terminal's foreground, so sudo
# can ask for a password; timeout then stops only COMMAND, not the processes under it.
step() {
  local name=$1 limit=$2 begun=$SECONDS status=0 label=${STEP_LABEL:-$(basename "$0")}
  local now left note="" outer="" took foreground=() cpu
  shift 2
  children_cpu_seconds
  cpu=$CHILDREN_CPU_SECONDS
  if [[ "${STEP_FOREGROUND:-}" == 1 ]]; then foreground=(--foreground); fi
  unset STEP_FOREGROUND
  now=$(date +%s)
  if [[ -n "${MOONPEEK_DEADLINE:-}" ]]; then
    left=$((MOONPEEK_DEADLINE - now - KILL_GRACE - 10))
    ((left >= 1)) || left=1
    if ((limit > left)); then
      note=" of its $(duration "$limit"), what is left of the time around it"
      limit=$left
    fi
  fi
  echo "$label: $name (limit $(duration "$limit")$note)"
  if [[ -n "${MOONPEEK_STEP_FILE:-}" ]]; then
    outer=$(cat "$MOONPEEK_STEP_FILE" 2>/dev/null || true)
    echo "$label: $name" 2>/dev/null >"$MOONPEEK_STEP_FILE" || true
  fi
  MOONPEEK_DEADLINE=$((now + limit)) timeout "${foreground[@]}" --kill-after="$KILL_GRACE" \
    "$limit" "$@" || status=$?
  STEP_SECONDS=$((SECONDS - begun)) STEP_LIMIT=$limit STEP_RAN_OUT=0
  children_cpu_seconds
  STEP_CPU_SECONDS=$((CHILDREN_CPU_SECONDS - cpu))
  if ((status == 124 || status == 137)) && ((STEP_SECONDS >= limit)); then
    STEP_RAN_OUT=1
    echo "$label: TIMEOUT: '$name' ran out of its $(duration "$limit")" >&2
    # A step inside this one still named there was running when it ran out: it stays named.
    if [[ -n "${MOONPEEK_STEP_FILE:-}" &&
          "$(cat "$MOONPEEK_STEP_FILE" 2>/dev/null)" == "$label: $name" ]]; then
      echo "$label: $name, which ran out of its $(duration "$limit")" 2>/dev/null \
        >"$MOONPEEK_STEP_FILE" || true
    fi
  elif ((status == 0)) && [[ -n "${MOONPEEK_STEP_FILE:-}" ]]; then
    printf '%s' "${outer:+$outer$'\n'}" 2>/dev/null >"$MOONPEEK_STEP_FILE" || true
  fi
  took="$(duration "$STEP_SECONDS"), processor $(duration "$STEP_CPU_SECONDS")"
  ((status == 0)) || took+=", exit code $status"
  echo "$label:   $name: $took"
  return "$status"
}
