# SPDX-License-Identifier: MIT
# Shell helpers for the scripts that try moonpeek in a fresh Debian root (build-in-chroot,
# test-package, test-release): which release is meant, the archive as this machine's apt
# sources name it, commands run as the user who called sudo, the steps bounded in time of
# steps.sh, and the buildd root of a release made once as a tarball with mmdebstrap and
# reused. Every root is entered through a tool that makes its own user and mount namespaces
# (mmdebstrap, sbuild's and autopkgtest's unshare modes), so its mounts and processes end
# with it.

source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

# machine_suite: the code name of this machine's Debian release (bookworm, trixie).
machine_suite() {
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# RELEASES: the releases the scripts and CI try moonpeek on, by the name a person gives them,
# oldest first; unstable (sid) is where a package is uploaded and what becomes the next one.
RELEASES=(12 13 sid)

# suite_name SUITE_OR_NUMBER: the code name for "12", "13", "unstable" or a code name.
suite_name() {
  case $1 in
    12) echo bookworm ;;
    13) echo trixie ;;
    unstable) echo sid ;;
    *) echo "$1" ;;
  esac
}

# suite_label SUITE: "Debian 13 (trixie)" for a code name the scripts know.
suite_label() {
  case $1 in
    bookworm) echo "Debian 12 (bookworm)" ;;
    trixie) echo "Debian 13 (trixie)" ;;
    sid) echo "Debian unstable (sid)" ;;
    *) echo "Debian $1" ;;
  esac
}

# archive_uri SUITE: the URI this machine's apt sources give for SUITE's main component (its
# own release, or its release's -security, which Debian serves from another archive), as apt
# itself reads them, from one-line and deb822 files alike.
archive_uri() {
  apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Created-By: Packages' | awk -v suite="$1" '$2 == suite && $3 == "main" { print $1; exit }'
}

# apt_sources SUITE: SUITE's one-line sources as a Debian machine of that release has them:
# the release and its -updates from the archive this machine's own release comes from, its
# -security from the archive this machine's -security comes from. Unstable has neither
# -updates nor -security: it is updated in place. A machine whose sources name no -security
# (one made by debootstrap, or fed by a local mirror) still gets its root, without them.
apt_sources() {
  local host main security
  host=$(machine_suite)
  main=$(archive_uri "$host")
  if [[ -z "$main" ]]; then
    echo "no '$host main' source in this machine's apt sources" >&2
    return 1
  fi
  echo "deb $main $1 main"
  [[ "$1" != sid ]] || return 0
  echo "deb $main $1-updates main"
  security=$(archive_uri "$host-security")
  if [[ -n "$security" ]]; then
    echo "deb $security $1-security main"
  else
    echo "$(basename "$0"): this machine's apt sources name no '$host-security main'," \
      "so the $(suite_label "$1") root is made without security updates" >&2
  fi
}

# root_options SUITE: sets ROOT_OPTIONS to the options every mmdebstrap here is given for a
# root of SUITE, which the root keeps for its own apt and dpkg (so the builds and testbeds
# made from a tarball have them too). As Debian's CI sets up a testbed: dpkg syncs no file as
# it unpacks (a root thrown away after the run loses nothing by it), apt fetches no translated
# descriptions and tries again when the mirror drops a connection.
root_options() {
  ROOT_OPTIONS=(--dpkgopt=force-unsafe-io --aptopt='Acquire::Languages "none"'
    --aptopt='Acquire::Retries "10"')
  # The mirror these machines reach serves an unstable whose Release file is past its
  # Valid-Until date, which apt refuses; so for unstable's roots alone apt takes it anyway.
  # The releases keep the check, which catches a mirror that stopped being updated.
  if [[ "$1" == sid ]]; then ROOT_OPTIONS+=(--aptopt='Acquire::Check-Valid-Until "false"'); fi
}

# same_files CHECKED OTHER DIFF: whether the package OTHER holds the package CHECKED's files:
# each file's mode, owner, size and name (and a link's target), not the dates. It prints "the
# same bytes" or "the same files" when they agree; otherwise it fails, with the difference in
# DIFF and on standard error.
same_files() {
  files() { dpkg-deb --contents "$1" | awk '{ $4 = $5 = ""; print }'; }
  if ! diff -u <(files "$1") <(files "$2") >"$3"; then
    cat "$3" >&2
    return 1
  fi
  if cmp -s "$1" "$2"; then echo "the same bytes"; else echo "the same files"; fi
}

# AS_CALLER: the words that run a command as the user who called sudo (none when no one did,
# or the script is not root), so that what it writes in the checkout is the checkout's user's;
# as_caller COMMAND... runs it so. step takes "${AS_CALLER[@]}" in front of its command.
AS_CALLER=()
if [[ -n "${SUDO_USER:-}" && "$SUDO_USER" != root && $EUID == 0 ]]; then
  AS_CALLER=(runuser -u "$SUDO_USER" -- env "HOME=$(getent passwd "$SUDO_USER" | cut -d: -f6)")
  [[ -z "${TMPDIR:-}" ]] || AS_CALLER+=("TMPDIR=$TMPDIR")
  [[ -z "${MOONPEEK_ROOTS:-}" ]] || AS_CALLER+=("MOONPEEK_ROOTS=$MOONPEEK_ROOTS")
fi
as_caller() { "${AS_CALLER[@]}" "$@"; }

# IN_OWN_ROOT: the words in front of mmdebstrap when a hook of ours runs in its root. As an
# ordinary user it gives the root namespaces of its own, a process-id one among them, so
# nothing a hook leaves running outlives it; as root it makes only a mount namespace, and a
# process-id namespace of unshare's, with its own /proc, is added.
IN_OWN_ROOT=("${AS_CALLER[@]}")
if ((EUID == 0 && ${#AS_CALLER[@]} == 0)); then
  IN_OWN_ROOT=(unshare --pid --fork --kill-child --mount-proc)
fi

# caller_name: the user as_caller runs commands as.
caller_name() {
  if ((${#AS_CALLER[@]} > 0)); then echo "$SUDO_USER"; else id -un; fi
}

# ensure_subids: the caller's range of subordinate user and group ids, which user namespaces
# map a root's users onto (sbuild's and autopkgtest's unshare modes need one); added, as
# Debian's useradd does for a new user, above every range already given, when it is missing.
ensure_subids() {
  local user file missing=0 top
  user=$(caller_name)
  for file in /etc/subuid /etc/subgid; do
    grep -q "^$user:" "$file" 2>/dev/null || missing=1
  done
  ((missing)) || return 0
  if ((EUID != 0)); then
    echo "$user has no range in /etc/subuid and /etc/subgid; as root:" \
      "usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user" >&2
    return 1
  fi
  top=$(cat /etc/subuid /etc/subgid 2>/dev/null | awk -F: '$2 + $3 > top { top = $2 + $3 }
                                                        END { print top + 0 }')
  ((top >= 100000)) || top=100000
  usermod --add-subuids "$top-$((top + 65535))" --add-subgids "$top-$((top + 65535))" "$user"
  echo "$(basename "$0"): gave $user the subordinate ids $top-$((top + 65535)) for user namespaces"
}

# TO_LOG: the words in front of LOG COMMAND... that run COMMAND with its output in LOG and no
# input, for step, whose own lines stay on the terminal.
TO_LOG=(sh -c 'exec "$@" >"$0" 2>&1 </dev/null')

# buildd_root SUITE: the path of SUITE's buildd root, a tarball made with mmdebstrap (the
# release with its -updates and -security, and build-essential) in
# $MOONPEEK_ROOTS (build-roots/ of the checkout unless set), made when missing or older than
# a day and otherwise reused, so that one run makes each release's root once. Its log goes
# beside it.
buildd_root() {
  local suite=$1 dir tar sources
  dir=${MOONPEEK_ROOTS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build-roots}
  tar=$dir/$suite-buildd.tar
  if [[ -f "$tar" && -n "$(find "$tar" -mmin -1440)" ]]; then
    echo "$tar"
    return 0
  fi
  sources=$(apt_sources "$suite") || return 1
  root_options "$suite"
  as_caller mkdir -p "$dir"
  # Nothing built or tested here reads a manual page or a package's documentation, so dpkg
  # leaves them out (the copyright files stay), in the root and in every build and testbed
  # made from it; and the package lists stay in the tarball, so each apt-get update there only
  # checks them.
  if ! step "making the $(suite_label "$suite") buildd root $(basename "$tar")" 1800 \
    "${AS_CALLER[@]}" "${TO_LOG[@]}" "$dir/$suite-buildd.log" \
    mmdebstrap --variant=buildd "${ROOT_OPTIONS[@]}" \
    --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/doc/*' \
    --dpkgopt='path-include=/usr/share/doc/*/copyright' --skip=cleanup/apt/lists \
    "$suite" "${tar%.tar}.new.tar" "$sources" >&2; then
    tail -20 "$dir/$suite-buildd.log" >&2
    rm -f "${tar%.tar}.new.tar"
    return 1
  fi
  mv "${tar%.tar}.new.tar" "$tar"
  echo "$tar"
}
