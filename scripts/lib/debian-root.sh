# SPDX-License-Identifier: MIT
# Shell helpers for the scripts that try moonpeek in a fresh Debian root (test-package,
# test-release, build-in-chroot): which release this machine runs, the mirror its apt sources
# name, commands run as the user who called sudo, a root made with debootstrap, commands run
# inside it, and its removal. Needs root.

# machine_suite: the code name of this machine's Debian release (bookworm, trixie).
machine_suite() {
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# suite_name SUITE_OR_NUMBER: the code name for "12", "13" or a code name.
suite_name() {
  case $1 in
    12) echo bookworm ;;
    13) echo trixie ;;
    *) echo "$1" ;;
  esac
}

# suite_label SUITE: "Debian 13 (trixie)" for a code name the scripts know.
suite_label() {
  case $1 in
    bookworm) echo "Debian 12 (bookworm)" ;;
    trixie) echo "Debian 13 (trixie)" ;;
    *) echo "Debian $1" ;;
  esac
}

# debian_mirror: the first URI that this machine's apt sources give for the main component of
# its own release, from one-line files (sources.list, *.list) and deb822 files (*.sources)
# alike. The same archive serves the other releases, so a root of another suite is made from it
# too.
debian_mirror() {
  local suite one_line=() deb822=() f
  suite=$(machine_suite)
  [[ -f /etc/apt/sources.list ]] && one_line+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list; do [[ -f "$f" ]] && one_line+=("$f"); done
  for f in /etc/apt/sources.list.d/*.sources; do [[ -f "$f" ]] && deb822+=("$f"); done
  if ((${#one_line[@]} > 0)); then
    # deb [option=value ...] URI SUITE COMPONENT...
    awk -v suite="$suite" '
      { sub(/#.*/, "") }
      $1 != "deb" { next }
      {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) != suite) next
        for (c = i + 2; c <= NF; c++) if ($c == "main") { print $i; exit }
      }' "${one_line[@]}"
  fi
  local file
  for file in "${deb822[@]}"; do
    # Stanzas of "Field: value" lines, separated by blank lines.
    awk -v suite="$suite" '
      function has(list, word,   n, parts, k) {
        n = split(list, parts, /[ \t]+/)
        for (k = 1; k <= n; k++) if (parts[k] == word) return 1
        return 0
      }
      function flush() {
        if (has(f["types"], "deb") && has(f["suites"], suite) && has(f["components"], "main") &&
            tolower(f["enabled"]) != "no") {
          split(f["uris"], uris, /[ \t]+/)
          print uris[1]
          found = 1
        }
        delete f
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); if (found) exit; next }
      /^[A-Za-z-]+:/ {
        name = tolower(substr($0, 1, index($0, ":") - 1))
        value = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", value)
        f[name] = value
      }
      END { if (!found) flush() }' "$file"
  done
}

# as_caller COMMAND...: runs COMMAND as the user who called sudo, or as root when root
# called us, so builds in the checkout belong to the checkout's user.
as_caller() {
  if [[ -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
    runuser -u "$SUDO_USER" -- env "HOME=$(getent passwd "$SUDO_USER" | cut -d: -f6)" "$@"
  else
    "$@"
  fi
}

ROOT_DIR=""

# make_root SUITE LOG [VARIANT]: a root of SUITE in a new temporary folder, of debootstrap's
# VARIANT (minbase unless named; buildd adds build-essential); sets ROOT_DIR.
make_root() {
  local suite=$1 log=$2 variant=${3:-minbase} mirror
  mirror=$(debian_mirror | head -1)
  if [[ -z "$mirror" ]]; then
    echo "no '$(machine_suite) main' source in /etc/apt/sources.list or sources.list.d" >&2
    return 1
  fi
  ROOT_DIR=$(mktemp -d "${TMPDIR:-/tmp}/moonpeek-root.XXXXXX")
  # It is the root folder of a system with users: theirs to enter, as / is.
  chmod 0755 "$ROOT_DIR"
  echo "$(basename "$0"): making a $variant $(suite_label "$suite") root in $ROOT_DIR from $mirror (a few minutes)"
  if ! debootstrap --variant="$variant" "$suite" "$ROOT_DIR" "$mirror" >"$log" 2>&1; then
    tail -20 "$log" >&2
    echo "debootstrap failed" >&2
    return 1
  fi
}

# mount_root_filesystems: /proc, /sys and /dev in the root, for programs that need
# them (sudo, compilers' sanitizers, a display server).
mount_root_filesystems() {
  mount -t proc proc "$ROOT_DIR/proc"
  mount -t sysfs sysfs "$ROOT_DIR/sys"
  # The machine's own /dev, its mounts made slaves so that unmounting them here never
  # unmounts them on the machine.
  mount --rbind /dev "$ROOT_DIR/dev"
  mount --make-rslave "$ROOT_DIR/dev"
}

# in_root COMMAND...: runs COMMAND as root inside the root, with a bare environment.
in_root() {
  chroot "$ROOT_DIR" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"
}

# stop_root_processes: ends what is still running inside the root (each found by its PID
# through /proc/PID/root), so that nothing holds its mounts.
stop_root_processes() {
  [[ -n "$ROOT_DIR" && -d "$ROOT_DIR" ]] || return 0
  local link pid found=()
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    [[ "$(readlink "$link" 2>/dev/null)" == "$ROOT_DIR" ]] && found+=("$pid")
  done
  ((${#found[@]} > 0)) || return 0
  kill "${found[@]}" 2>/dev/null || true
  sleep 1
  kill -KILL "${found[@]}" 2>/dev/null || true
}

# remove_root: unmounts whatever is mounted inside the root, deepest first, and only then
# removes it, on one file system, so nothing of the machine's own can be deleted through a
# mount.
remove_root() {
  [[ -n "$ROOT_DIR" && -d "$ROOT_DIR" ]] || return 0
  stop_root_processes
  local mounts point
  mounts=$(awk -v root="$ROOT_DIR" '$5 == root || index($5, root "/") == 1 { print $5 }' \
    /proc/self/mountinfo | sort -r)
  for point in $mounts; do
    umount "$point" 2>/dev/null || umount -l "$point" || true
  done
  if awk -v root="$ROOT_DIR" '$5 == root || index($5, root "/") == 1 { found = 1 }
                              END { exit !found }' /proc/self/mountinfo; then
    echo "something is still mounted in $ROOT_DIR; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$ROOT_DIR"
  ROOT_DIR=""
}
