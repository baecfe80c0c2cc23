# Shell helpers shared by the run command and the end-to-end test: a web server of our own
# (nginx with our config, in a temporary folder), a virtual X display, and a user's hands on
# the moonpeek window. Everything started here is stopped by stop_all, by its own PID.

NGINX_PID=""
XVFB_PID=""
WORK_DIR=""

# make_work_dir: a temporary folder for the server's config, logs and the copied site.
make_work_dir() {
  WORK_DIR=$(mktemp -d "${TMPDIR:-/tmp}/moonpeek.XXXXXX")
  chmod 755 "$WORK_DIR"
}

# start_nginx SITE_DIR PORT: serves SITE_DIR on loopback; returns non-zero if it cannot.
start_nginx() {
  local site=$1 port=$2 dir="$WORK_DIR/nginx"
  rm -rf "$dir"
  mkdir -p "$dir/tmp" "$dir/site"
  # A copy, so the server's workers can read it whoever owns the checkout.
  cp -R "$site/." "$dir/site/"
  # A file only this server has, so that another server already on the port is never
  # mistaken for ours.
  local token="moonpeek-$$-$RANDOM$RANDOM"
  printf '%s' "$token" >"$dir/site/.moonpeek-ready"
  chmod -R a+rX "$dir"
  local listen6=""
  if [[ -e /proc/net/if_inet6 ]]; then listen6="listen [::1]:$port;"; fi
  cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  types { text/html html; }
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    $listen6
    root $dir/site;
  }
}
CONF
  /usr/sbin/nginx -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' 2>>"$dir/error.log" &
  NGINX_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$NGINX_PID" 2>/dev/null; then
      wait "$NGINX_PID" 2>/dev/null || true
      NGINX_PID=""
      return 1
    fi
    if [[ "$(curl -s --noproxy '*' "http://127.0.0.1:$port/.moonpeek-ready" 2>/dev/null)" == "$token" ]]; then
      return 0
    fi
    sleep 0.05
  done
  stop_nginx
  return 1
}

# start_nginx_on_free_port SITE_DIR: sets NGINX_PORT.
start_nginx_on_free_port() {
  local site=$1 try
  for try in $(seq 1 20); do
    NGINX_PORT=$((20000 + RANDOM % 40000))
    if start_nginx "$site" "$NGINX_PORT"; then return 0; fi
  done
  echo "cannot start nginx on a free loopback port; see $WORK_DIR/nginx/error.log" >&2
  return 1
}

stop_nginx() {
  if [[ -n "$NGINX_PID" ]]; then
    kill "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
    NGINX_PID=""
  fi
}

# start_xvfb: a virtual display; sets DISPLAY.
start_xvfb() {
  local fifo="$WORK_DIR/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>"$WORK_DIR/xvfb.log" &
  XVFB_PID=$!
  local number
  if ! read -r -t 20 number <"$fifo"; then
    echo "Xvfb did not start; see $WORK_DIR/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}

stop_xvfb() {
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# wait_for_window TITLE [SECONDS]: prints the id of the visible window of that title.
wait_for_window() {
  local title=$1 seconds=${2:-20} id i
  for ((i = 0; i < seconds * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# press_button_and_copy_memo WINDOW [SECONDS]: clicks Button1, then selects and copies the
# memo's text as a user would, and prints it. The clicks queue while the fetch runs, so
# the copy happens once it is done. Fails if an error report comes up instead; the
# report's text, copied from the box, goes to standard error.
press_button_and_copy_memo() {
  local window=$1 seconds=${2:-30} i text box
  # Button1 at client (192,160) size 75x25; Memo1 at (376,88) size 265x185.
  xdotool mousemove --window "$window" 229 172 click 1
  xdotool mousemove --window "$window" 508 180 click 1 key ctrl+a key ctrl+c key ctrl+End
  for ((i = 0; i < seconds * 10; i++)); do
    text=$(xclip -o -selection clipboard 2>/dev/null || true)
    if [[ -n "$text" ]]; then
      printf '%s\n' "$text"
      return 0
    fi
    box=$(xdotool search --onlyvisible --name '^moonpeek$' 2>/dev/null | head -1 || true)
    if [[ -n "$box" ]]; then
      xdotool windowfocus --sync "$box" key ctrl+c 2>/dev/null || true
      sleep 0.3
      xclip -o -selection clipboard >&2 2>/dev/null || true
      return 1
    fi
    sleep 0.1
  done
  return 1
}

PROGRAM_PID=""

stop_program() {
  if [[ -n "$PROGRAM_PID" ]]; then
    kill "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
    PROGRAM_PID=""
  fi
}

# close_window_and_wait WINDOW CLOSE_TOOL [SECONDS]: closes the window as a window manager
# does and waits for the program to end; sets PROGRAM_STATUS to its exit code. Fails, and
# leaves the program to stop_program, if it does not end in time.
close_window_and_wait() {
  local window=$1 close_tool=$2 seconds=${3:-10} i
  "$close_tool" "$window"
  for ((i = 0; i < seconds * 10; i++)); do
    if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if kill -0 "$PROGRAM_PID" 2>/dev/null; then return 1; fi
  PROGRAM_STATUS=0
  wait "$PROGRAM_PID" || PROGRAM_STATUS=$?
  PROGRAM_PID=""
}
