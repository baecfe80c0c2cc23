# SPDX-License-Identifier: MIT
# Shell helpers shared by the run command and the end-to-end tests: a web server of our own
# (nginx with our config, in a temporary folder), a virtual X display, a window manager, a
# Wayland compositor with no screen, an accessibility bus, the program itself and a user's
# hands on its window. Everything started here is stopped by stop_all, by its own PID; set
# it as the EXIT trap right after sourcing this file.

DESKTOP_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The form description the program embeds: where its controls are comes from here, so that
# the clicks follow the form when it changes.
FORM_FILE="$DESKTOP_LIB/../../src/Unit1.form"
# How long the run command and the end-to-end tests wait for the program's window. A first
# start on a fresh machine can be slow (once, a fresh Debian 13 root showed no window within
# 20 s); a program that ended instead is told apart from a slow one by whoever waits.
WINDOW_WAIT_SECONDS=60
# How long a helper waits for any other step it drives: a server, a display, a bus or a
# window manager to come up, the program to end once asked to. An idle machine takes well
# under a second for each, a busy one at a quarter of the speed a few; every wait ends as
# soon as the step is done, so the limit only says how long a step that never comes is
# waited for.
STEP_WAIT_SECONDS=30

# until_within SECONDS CHECK [ARG...]: every wait here. Runs CHECK every tenth of a second
# until it succeeds, for at most SECONDS; a CHECK that returns 2 says what it waits for will
# never come (its process ended), and the wait ends at once with 2. 1 when time ran out.
until_within() {
  local seconds=$1 status i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    status=0
    "$@" || status=$?
    if ((status == 0 || status == 2)); then return "$status"; fi
    sleep 0.1
  done
  return 1
}

NGINX_PID=""
XVFB_PID=""
WM_PID=""
WESTON_PID=""
BUS_PID=""
BUS_LAUNCHER_PID=""
REGISTRY_PID=""
PROGRAM_PID=""
CLOSED_PORT_PID=""
WORK_DIR=""
# Debian's own Python, which python3-gi is for, whatever another python3 comes first on PATH.
ATSPI_TOOL=(env "WINDOW_WAIT_SECONDS=$WINDOW_WAIT_SECONDS"
  /usr/bin/python3 "$DESKTOP_LIB/atspi.py")

# make_work_dir: a temporary folder for the server's config, logs and the copied site.
make_work_dir() {
  WORK_DIR=$(mktemp -d "${TMPDIR:-/tmp}/moonpeek.XXXXXX")
  chmod 755 "$WORK_DIR"
}

# stop_all: stops whatever of the program, the window manager, the servers and closed ports,
# the accessibility bus and the displays was started, in that order, and removes the work
# folder.
stop_all() {
  stop_program
  stop_window_manager
  stop_nginx
  release_closed_port
  stop_accessibility_bus
  stop_weston
  stop_xvfb
  if [[ -n "$WORK_DIR" ]]; then rm -rf "$WORK_DIR"; fi
}

# did_not_start NAME LOG [PID_VARIABLE]: says that NAME did not start, with its log and
# whether it has ended. The log is shown here since stop_all removes the work folder.
did_not_start() {
  local name=$1 log=$2 pid=${3:+${!3}} status=0
  echo "$name did not start; its log, $log:" >&2
  if [[ -s "$log" ]]; then tail -n 40 "$log" >&2; else echo "  (empty)" >&2; fi
  if [[ -n "$pid" ]]; then
    if kill -0 "$pid" 2>/dev/null; then
      echo "  ($name is still running)" >&2
    else
      wait "$pid" 2>/dev/null || status=$?
      echo "  ($name has ended, with exit code $status)" >&2
    fi
  fi
}

# stop_process VARIABLE: stops the process whose PID the variable holds, and clears it.
stop_process() {
  local pid=${!1}
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    printf -v "$1" '%s' ""
  fi
}

# nginx_answers PORT TOKEN: whether our nginx serves its token on PORT yet; 2 once it ended.
nginx_answers() {
  kill -0 "$NGINX_PID" 2>/dev/null || return 2
  [[ "$(curl -s --noproxy '*' "http://127.0.0.1:$1/.moonpeek-ready" 2>/dev/null)" == "$2" ]]
}

# start_nginx SITE_DIR PORT: serves SITE_DIR on loopback; returns non-zero if it cannot.
start_nginx() {
  local site=$1 port=$2 dir="$WORK_DIR/nginx"
  rm -rf "$dir"
  mkdir -p "$dir/site"
  # A copy, so the server's workers can read it whoever owns the checkout.
  cp -R "$site/." "$dir/site/"
  # A file only this server has, so that another server already on the port is never
  # mistaken for ours.
  local token="moonpeek-$$-$RANDOM$RANDOM"
  printf '%s' "$token" >"$dir/site/.moonpeek-ready"
  chmod -R a+rX "$dir"
  bash "$DESKTOP_LIB/run-nginx" "$dir" "$port" "$dir/site" 2>>"$dir/error.log" &
  NGINX_PID=$!
  local status=0
  until_within "$STEP_WAIT_SECONDS" nginx_answers "$port" "$token" || status=$?
  if ((status == 2)); then
    wait "$NGINX_PID" 2>/dev/null || true
    NGINX_PID=""
  elif ((status != 0)); then
    stop_nginx
  fi
  return "$((status != 0))"
}

# start_nginx_on_free_port SITE_DIR: sets NGINX_PORT.
start_nginx_on_free_port() {
  local site=$1 try
  for try in $(seq 1 20); do
    NGINX_PORT=$((20000 + RANDOM % 40000))
    if start_nginx "$site" "$NGINX_PORT"; then return 0; fi
  done
  did_not_start nginx "$WORK_DIR/nginx/error.log"
  return 1
}

stop_nginx() { stop_process NGINX_PID; }

# hold_closed_port: a loopback port that refuses connections until release_closed_port;
# sets CLOSED_PORT. A process of its own keeps it bound, so no other test's server is given
# it meanwhile, and never listens on it, so a connection gets ECONNREFUSED.
hold_closed_port() {
  local fifo="$WORK_DIR/closed-port"
  rm -f "$fifo"
  mkfifo "$fifo"
  /usr/bin/python3 -c '
import os, signal, socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
os.write(3, b"%d\n" % s.getsockname()[1])
os.close(3)
signal.pause()' 3>"$fifo" 2>"$WORK_DIR/closed-port.log" &
  CLOSED_PORT_PID=$!
  if ! read -r -t "$STEP_WAIT_SECONDS" CLOSED_PORT <"$fifo"; then
    did_not_start "the closed port's holder" "$WORK_DIR/closed-port.log" CLOSED_PORT_PID
    return 1
  fi
}

release_closed_port() { stop_process CLOSED_PORT_PID; }

# start_xvfb: a virtual display; sets DISPLAY, and a private XDG_RUNTIME_DIR inside the
# work folder unless one is set, since programs on the display expect one.
start_xvfb() {
  local fifo="$WORK_DIR/displayfd"
  mkfifo "$fifo"
  bash "$DESKTOP_LIB/run-xvfb" 3 3>"$fifo" 2>"$WORK_DIR/xvfb.log" &
  XVFB_PID=$!
  local number
  if ! read -r -t "$STEP_WAIT_SECONDS" number <"$fifo"; then
    did_not_start Xvfb "$WORK_DIR/xvfb.log" XVFB_PID
    return 1
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
  if [[ -z "${XDG_RUNTIME_DIR:-}" || ! -d "$XDG_RUNTIME_DIR" ]]; then
    mkdir -m 0700 "$WORK_DIR/runtime"
    export XDG_RUNTIME_DIR="$WORK_DIR/runtime"
  fi
}

stop_xvfb() { stop_process XVFB_PID; }

# process_made_socket PID PATH: whether PATH is a socket yet; 2 once PID ended.
process_made_socket() {
  kill -0 "$1" 2>/dev/null || return 2
  [[ -S "$2" ]]
}

# start_weston: a Wayland compositor with no screen and no input devices (weston's headless
# back end), its socket in a runtime folder of its own; sets WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR, and unsets DISPLAY so that nothing falls back to an X server.
start_weston() {
  local runtime="$WORK_DIR/wayland-runtime" socket=moonpeek-wayland i
  mkdir -m 0700 "$runtime"
  # Its desktop shell, as on a user's desktop: windows keep their size and Qt draws their
  # title bars. The shell's panel is weston's own client, which ends with it; its on-screen
  # keyboard is turned off. The headless back end has no input, so no idle time either.
  printf '[core]\nidle-time=0\n[input-method]\npath=\n' >"$WORK_DIR/weston.ini"
  # The module's name with ".so": weston 10 (Debian 12) takes only that, later ones both.
  XDG_RUNTIME_DIR=$runtime weston --config="$WORK_DIR/weston.ini" \
    --backend=headless-backend.so --socket="$socket" >"$WORK_DIR/weston.log" 2>&1 &
  WESTON_PID=$!
  # Its lock is taken and its socket bound before the shell loads; a client that comes early
  # waits for the compositor's first answer.
  if until_within "$STEP_WAIT_SECONDS" process_made_socket "$WESTON_PID" "$runtime/$socket"; then
    export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
    unset DISPLAY
    return 0
  fi
  did_not_start weston "$WORK_DIR/weston.log" WESTON_PID
  stop_weston
  return 1
}

stop_weston() { stop_process WESTON_PID; }

# start_accessibility_bus: the assistive technology of a desktop session, for this run
# only: a D-Bus session bus of our own, which also serves as the accessibility bus; in
# place of at-spi-bus-launcher, atspi.py handing out its address and saying assistive
# technology is on; and at-spi2-core's registry, which the program joins when it starts.
# Sets DBUS_SESSION_BUS_ADDRESS.
start_accessibility_bus() {
  local fifo="$WORK_DIR/bus-address" address ready
  # Found through the session bus, as a desktop's programs find it: an address already set
  # would name another session's bus.
  unset AT_SPI_BUS_ADDRESS
  cat >"$WORK_DIR/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=$WORK_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  # No service directories: nothing is started on demand behind the test's back.
  mkfifo "$fifo"
  dbus-daemon --config-file="$WORK_DIR/bus.conf" --nofork --print-address=3 3>"$fifo" \
    2>"$WORK_DIR/bus.log" &
  BUS_PID=$!
  if ! read -r -t "$STEP_WAIT_SECONDS" address <"$fifo"; then
    did_not_start dbus-daemon "$WORK_DIR/bus.log" BUS_PID
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS=$address
  rm -f "$fifo"
  mkfifo "$fifo"
  "${ATSPI_TOOL[@]}" serve-bus 3>"$fifo" 2>"$WORK_DIR/bus-launcher.log" &
  BUS_LAUNCHER_PID=$!
  if ! read -r -t "$STEP_WAIT_SECONDS" ready <"$fifo" || [[ "$ready" != ready ]]; then
    did_not_start "atspi.py serve-bus" "$WORK_DIR/bus-launcher.log" BUS_LAUNCHER_PID
    return 1
  fi
  /usr/libexec/at-spi2-registryd --use-gnome-session=false >"$WORK_DIR/registry.log" 2>&1 &
  REGISTRY_PID=$!
  if ! "${ATSPI_TOOL[@]}" wait-registry; then
    did_not_start at-spi2-registryd "$WORK_DIR/registry.log" REGISTRY_PID
    return 1
  fi
}

stop_accessibility_bus() {
  stop_process REGISTRY_PID
  stop_process BUS_LAUNCHER_PID
  stop_process BUS_PID
}

# window_manager_running: whether a window manager has announced itself on the display.
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_window_manager: openbox on the display, once it manages windows.
start_window_manager() {
  openbox >"$WORK_DIR/openbox.log" 2>&1 &
  WM_PID=$!
  if until_within "$STEP_WAIT_SECONDS" window_manager_running; then return 0; fi
  did_not_start openbox "$WORK_DIR/openbox.log" WM_PID
  return 1
}

stop_window_manager() { stop_process WM_PID; }

# start_program [ENV_ARGUMENT ...] PROGRAM: starts it in the background, its environment
# changed as env(1) changes it (-u NAME, NAME=VALUE); sets PROGRAM_PID, by which its windows
# are found.
start_program() {
  env "$@" &
  PROGRAM_PID=$!
}

stop_program() { stop_process PROGRAM_PID; }

# form_centre OBJECT: "X Y", the middle of a control of the form in the form's client area.
form_centre() {
  awk -v object="$1" '
    $1 == "object" { sub(/:$/, "", $2); depth++; name[depth] = $2
                     left[depth] = top[depth] = width[depth] = height[depth] = 0; next }
    $1 == "Left" && $2 == "=" { left[depth] = $3 }
    $1 == "Top" && $2 == "=" { top[depth] = $3 }
    $1 == "Width" && $2 == "=" { width[depth] = $3 }
    $1 == "Height" && $2 == "=" { height[depth] = $3 }
    $1 == "end" && NF == 1 {
      if (name[depth] == object && depth > 1) {
        # A control stands in its parent: add up the parents inside the form, whose own
        # Left and Top place the window on the screen.
        x = left[depth] + int(width[depth] / 2); y = top[depth] + int(height[depth] / 2)
        for (d = 2; d < depth; d++) { x += left[d]; y += top[d] }
        print x, y; found = 1; exit
      }
      depth--
    }
    END { if (!found) exit 1 }' "$FORM_FILE"
}

# program_window KIND [XDOTOOL_SEARCH_OPTION ...]: prints the id of the started program's
# window of that kind, if it has one now: "form", its main window, or "box", an error report.
# Both are top levels of the same process, found by the _NET_WM_PID the toolkit sets on
# them; the toolkit marks the form a normal window and the report a dialog.
program_window() {
  local kind=$1 id type wanted
  shift
  case "$kind" in
    form) wanted=_NET_WM_WINDOW_TYPE_NORMAL ;;
    box) wanted=_NET_WM_WINDOW_TYPE_DIALOG ;;
    *) echo "program_window: no window kind '$kind'" >&2; return 2 ;;
  esac
  [[ -n "$PROGRAM_PID" ]] || return 1
  for id in $(xdotool search "$@" --pid "$PROGRAM_PID" 2>/dev/null || true); do
    # The first type is the one the toolkit means; those after it are fallbacks.
    type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null |
      sed -n 's/^[^=]*= *\([A-Z_]*\).*/\1/p' || true)
    if [[ "$type" == "$wanted" ]]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# wait_for_program_window KIND [SECONDS [XDOTOOL_SEARCH_OPTION ...]]: waits for
# program_window KIND, up to WINDOW_WAIT_SECONDS unless told, and prints its id. Gives up
# early when the program has ended.
wait_for_program_window() {
  local kind=$1 seconds=${2:-$WINDOW_WAIT_SECONDS}
  shift $(($# < 2 ? $# : 2))
  until_within "$seconds" program_window_while_running "$kind" "$@" || return 1
}

# program_window_while_running KIND [XDOTOOL_SEARCH_OPTION ...]: program_window, and 2 once
# the program has ended.
program_window_while_running() {
  program_window "$@" && return 0
  kill -0 "$PROGRAM_PID" 2>/dev/null || return 2
  return 1
}

# wait_for_form [SECONDS]: prints the id of the program's visible main window.
wait_for_form() { wait_for_program_window form "${1:-$WINDOW_WAIT_SECONDS}" --onlyvisible; }

# press_button_and_copy_memo WINDOW [SECONDS]: clicks Button1, then selects and copies the
# memo's text as a user would, and prints it. The clicks queue while the fetch runs, so
# the copy happens once it is done. Fails if an error report comes up instead; the
# report's text, copied from the box, goes to standard error.
press_button_and_copy_memo() {
  local window=$1 seconds=${2:-$STEP_WAIT_SECONDS} button memo
  if ! button=$(form_centre Button1) || ! memo=$(form_centre Memo1); then
    echo "Button1 or Memo1 is not in $FORM_FILE" >&2
    return 1
  fi
  # Unquoted on purpose: each is "X Y".
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" $button click 1
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" $memo click 1 key ctrl+a key ctrl+c key ctrl+End
  until_within "$seconds" memo_copied_unless_box || return 1
}

# memo_copied_unless_box: prints the clipboard's text once it has some; 2, with the error
# report's text on standard error, when the report came up instead. The box is looked for
# first: when it is up, the keys meant for the memo went to it, and the clipboard holds the
# report.
memo_copied_unless_box() {
  local box text
  if box=$(program_window box --onlyvisible); then
    xdotool windowfocus --sync "$box" key ctrl+c 2>/dev/null || true
    sleep 0.3
    xclip -o -selection clipboard >&2 2>/dev/null || true
    return 2
  fi
  text=$(xclip -o -selection clipboard 2>/dev/null || true)
  [[ -n "$text" ]] || return 1
  printf '%s\n' "$text"
}

# program_ended: whether the program's process is gone.
program_ended() { ! kill -0 "$PROGRAM_PID" 2>/dev/null; }

# close_window_and_wait WINDOW CLOSE_TOOL [SECONDS]: closes the window as a window manager
# does and waits for the program to end; sets PROGRAM_STATUS to its exit code. Fails, and
# leaves the program to stop_program, if it does not end in time.
close_window_and_wait() {
  local window=$1 close_tool=$2 seconds=${3:-$STEP_WAIT_SECONDS}
  "$close_tool" "$window"
  until_within "$seconds" program_ended || true
  if kill -0 "$PROGRAM_PID" 2>/dev/null; then return 1; fi
  PROGRAM_STATUS=0
  wait "$PROGRAM_PID" || PROGRAM_STATUS=$?
  PROGRAM_PID=""
}
