#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the run command and the end-to-end tests read from the form description: where to
# click. (Which window is the form and which an error report they learn from the program's
# own windows, by its PID.)
#   desktop_lib_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/desktop.sh"
failures=0
expect() {
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1: got '$2', expected '$3'" >&2
    failures=$((failures + 1))
  fi
}

fixture=$(mktemp)
trap 'rm -f "$fixture"; stop_all' EXIT
FORM_FILE=$fixture
cat >"$fixture" <<'FORM'
object Form1: TForm1
  Left = 500
  Top = 400
  Font.Height = -11
  object Panel1: TPanel
    Left = 10
    Top = 20
    Width = 300
    Height = 200
    Caption = 'Panel'
    object Button1: TButton
      Left = 5
      Top = 6
      Width = 75
      Height = 25
    end
  end
  object Memo1: TMemo
    Left = 376
    Top = 88
    Width = 265
    Height = 185
  end
end
FORM
expect "a control on the form" "$(form_centre Memo1)" "508 180"
expect "a control in a panel, which adds its place" "$(form_centre Button1)" "52 38"
expect "a control not in the form" "$(form_centre Button2 || echo missing)" "missing"

FORM_FILE="$root/src/Unit1.form"
expect "the program's form has Button1" "$(form_centre Button1 >/dev/null && echo yes)" "yes"
expect "the program's form has Memo1" "$(form_centre Memo1 >/dev/null && echo yes)" "yes"

# A closed port stays taken while it is held: a connection is refused, and no other server
# can bind it.
make_work_dir
hold_closed_port
expect "a connection to the closed port" "$(/usr/bin/python3 -c '
import errno, socket, sys
print(errno.errorcode.get(socket.socket().connect_ex(("127.0.0.1", int(sys.argv[1]))), "accepted"))
' "$CLOSED_PORT")" ECONNREFUSED
expect "a bind of the closed port" "$(/usr/bin/python3 -c '
import errno, socket, sys
try:
    socket.socket().bind(("127.0.0.1", int(sys.argv[1])))
    print("bound")
except OSError as error:
    print(errno.errorcode[error.errno])
' "$CLOSED_PORT")" EADDRINUSE
release_closed_port

if ((failures > 0)); then exit 1; fi
echo "all cases pass"
