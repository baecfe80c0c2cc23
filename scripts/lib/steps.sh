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

# step NAME LIMIT_SECONDS COMMAND...: runs COMMAND with a time limit, then prints how long it
# took; past the limit it is ended and the line names the step. COMMAND's status is returned.
# The lines start with STEP_LABEL, the script's name unless set.
step() {
  local name=$1 limit=$2 begun=$SECONDS status=0 label=${STEP_LABEL:-$(basename "$0")}
  local now left note="" outer="" took
  shift 2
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
  MOONPEEK_DEADLINE=$((now + limit)) timeout --kill-after="$KILL_GRACE" "$limit" "$@" ||
    status=$?
  if ((status == 124 || status == 137)); then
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
  took=$(duration $((SECONDS - begun)))
  ((status == 0)) || took+=", exit code $status"
  echo "$label:   $name: $took"
  return "$status"
}
