#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The program seen and used through the accessibility bus (AT-SPI), as a screen reader does.

    atspi.py serve-bus              stands in for at-spi-bus-launcher on the session bus;
                                    writes "ready" to file descriptor 3 once it does
    atspi.py wait-registry          waits until at-spi2-registryd is on the bus
    atspi.py fetch PID EXCERPT      checks the window, presses Button1, reads Memo1 back
    atspi.py failure PID TITLE TEXT [BUTTON]
                                    presses Button1, reads the error box, closes it with
                                    its button, "OK" unless named
    atspi.py layout PID             prints where the form's client area, Button1 and Memo1
                                    are on the screen, and where each of the memo's
                                    paragraphs starts and ends
    atspi.py menu PID ITEMS -- COMMAND...
                                    runs COMMAND, a user's hands opening a context menu, and
                                    checks the names of the menu's items, ITEMS joined by "|"

The bus is DBUS_SESSION_BUS_ADDRESS, private to the test, and also serves as the
accessibility bus: `serve-bus` owns org.a11y.Bus there and hands out its own address, as
the launcher of a desktop session hands out the accessibility bus's, and says that
assistive technology is on; Qt's bridge asks it before it exports its tree. The checks
find the program by its PID among the applications the registry knows.
"""

import os
import signal
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

SECONDS = 30
# For a window of the program to show: the limit the shell helpers that run this share.
WINDOW_SECONDS = float(os.environ.get("WINDOW_WAIT_SECONDS", SECONDS))

BUS_INTERFACES = """
<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" name="address" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="readwrite"/>
    <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
  </interface>
</node>
"""


def serve_bus():
    address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus, status = Gio.DBusNodeInfo.new_for_xml(BUS_INTERFACES).interfaces

    def call(_connection, _sender, _path, _interface, method, _parameters, invocation):
        if method == "GetAddress":
            invocation.return_value(GLib.Variant("(s)", (address,)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def get(_connection, _sender, _path, _interface, _name):
        return GLib.Variant("b", True)

    def set_(_connection, _sender, _path, _interface, _name, _value):
        return True

    connection.register_object("/org/a11y/bus", bus, call, None, None)
    connection.register_object("/org/a11y/bus", status, None, get, set_)
    loop = GLib.MainLoop()

    def acquired(_connection, _name):
        os.write(3, b"ready\n")
        os.close(3)

    def lost(_connection, name):
        print(f"atspi.py: lost the name {name}", file=sys.stderr)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE,
                                   acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


class Failure(Exception):
    pass


def wait_registry():
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def owned():
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner",
                                     GLib.Variant("(s)", ("org.a11y.atspi.Registry",)),
                                     GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]

    wait_for("org.a11y.atspi.Registry on the bus", owned)
    return 0


def wait_for(what, probe, seconds=SECONDS):
    """Polls probe until it returns something true, and returns that."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except GLib.Error:
            found = None  # an object that went away while it was read
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.1)


def children(accessible):
    # A child that goes away between the count and the read comes back as None: the error box
    # closing, for one.
    found = (accessible.get_child_at_index(i) for i in range(accessible.get_child_count()))
    return [child for child in found if child is not None]


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def application(pid):
    def probe():
        for app in children(Atspi.get_desktop(0)):
            if app.get_process_id() == pid:
                # What the program shows changes under the test: read it afresh each time.
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        return None

    return wait_for(f"an application with PID {pid} on the accessibility bus", probe,
                    WINDOW_SECONDS)


def role(accessible):
    # Compared as the library's enumeration, which stays: its names changed between
    # at-spi2-core 2.46 and 2.56 ("push button" became "button").
    return accessible.get_role()


def states(accessible):
    state_set = accessible.get_state_set()
    return {Atspi.StateType(s).value_nick for s in state_set.get_states()}


def expect(what, seen, wanted):
    if seen != wanted:
        raise Failure(f"{what} is {seen!r}, expected {wanted!r}")
    print(f"{what}: {seen!r}")


def form(app):
    """The top-level window "Form1": a frame, as a screen reader presents a window."""
    window = wait_for('the top level "Form1"',
                      lambda: next((c for c in children(app) if c.get_name() == "Form1"), None),
                      WINDOW_SECONDS)
    expect('the role of the top level "Form1"', role(window).value_nick, Atspi.Role.FRAME.value_nick)
    wait_for('"Form1" to be shown', lambda: {"visible", "showing"} <= states(window),
             WINDOW_SECONDS)
    return window


def find(root, wanted_role, name=None):
    return next((d for d in descendants(root)
                 if role(d) == wanted_role and (name is None or d.get_name() == name)), None)


def tree(root, depth=0):
    """The roles and names under root, one line each, for a failure's report."""
    lines = []
    for child in children(root):
        try:
            lines.append(f"{'  ' * depth}{role(child).value_nick} {child.get_name()!r}")
            lines.extend(tree(child, depth + 1))
        except GLib.Error as error:
            lines.append(f"{'  ' * depth}(gone: {error.message})")
    return lines


def find_in(window, what, wanted_role, name=None):
    """Waits for what under the window; a failure lists what is there instead."""
    try:
        return wait_for(what, lambda: find(window, wanted_role, name))
    except Failure as failure:
        raise Failure("\n".join([str(failure), "under the window:"] + tree(window))) from None


def press(button):
    """Runs the button's "Press" action, as a screen reader's user does."""
    with warnings.catch_warnings():
        # Its successor, atspi_action_get_name, is hidden under Accessible.get_name.
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [button.get_action_name(i) for i in range(button.get_n_actions())]
    if "Press" not in names:
        raise Failure(f"{button.get_name()!r} offers the actions {names}, not Press")
    if not button.do_action(names.index("Press")):
        raise Failure(f"the Press action of {button.get_name()!r} was refused")


def text_of(accessible):
    # Through the interface by name: on an accessible, get_text is the getter of the interface
    # itself in newer bindings.
    return Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))


def fetch(pid, excerpt):
    window = form(application(pid))
    button = find_in(window, 'the push button "Button1"', Atspi.Role.PUSH_BUTTON, "Button1")
    memo = find_in(window, "the memo, a text", Atspi.Role.TEXT)
    for state in ("editable", "multi-line"):
        if state not in states(memo):
            raise Failure(f"the memo is not {state}: {sorted(states(memo))}")
    expect("the memo's text before the press", text_of(memo), "")
    press(button)
    wait_for("the memo to show the excerpt", lambda: text_of(memo) == excerpt)
    expect("the memo's text after the press", text_of(memo), excerpt)
    return 0


def failure(pid, title, text, button_name="OK"):
    app = application(pid)
    window = form(app)
    press(find_in(window, 'the push button "Button1"', Atspi.Role.PUSH_BUTTON, "Button1"))
    box = wait_for("the error box, an alert", lambda: find(app, Atspi.Role.ALERT),
                   WINDOW_SECONDS)
    expect("the error box's name", box.get_name(), title)
    # The text a screen reader reads out: the box's label, by its name, and through the
    # Text interface where the toolkit gives a label one.
    label = wait_for("the error box's label", lambda: find(box, Atspi.Role.LABEL))
    expect("the error box's text", label.get_name(), text)
    if "Text" in label.get_interfaces():
        expect("the error box's text through the Text interface", text_of(label), text)
    button = find_in(box, f'the error box\'s button "{button_name}"', Atspi.Role.PUSH_BUTTON,
                     button_name)
    # Where the box puts its text and its button, for a check of the side each is on.
    print("the error box's layout: box " + " ".join(
        f"{name} {extent}"
        for name, extent in (("window", extents(box)), ("label", extents(label)),
                             ("button", extents(button)))))
    press(button)
    wait_for("the error box to close", lambda: find(app, Atspi.Role.ALERT) is None)
    print("the error box closed; the window stays")
    form(app)
    return 0


def extents(accessible):
    """Where the accessible is on the screen: "X Y W H"."""
    extent = Atspi.Component.get_extents(accessible, Atspi.CoordType.SCREEN)
    return f"{extent.x} {extent.y} {extent.width} {extent.height}"


def layout(pid):
    """One line each: "Form1 X Y W H" (its client area), "Button1 X Y W H", "Memo1 X Y W H",
    then "paragraph N LEFT RIGHT" for each of the memo's non-empty paragraphs, from the
    extents of its characters; all on the screen."""
    window = form(application(pid))
    button = find_in(window, 'the push button "Button1"', Atspi.Role.PUSH_BUTTON, "Button1")
    memo = find_in(window, "the memo, a text", Atspi.Role.TEXT)
    for name, accessible in (("Form1", window), ("Button1", button), ("Memo1", memo)):
        print(name, extents(accessible))
    offset = 0
    for number, paragraph in enumerate(text_of(memo).split("\n")):
        boxes = [Atspi.Text.get_character_extents(memo, offset + i, Atspi.CoordType.SCREEN)
                 for i in range(len(paragraph))]
        boxes = [b for b in boxes if b.width > 0]
        if boxes:
            print("paragraph", number, min(b.x for b in boxes),
                  max(b.x + b.width for b in boxes))
        offset += len(paragraph) + 1
    return 0


def menu(pid, items, open_menu):
    """Opens a context menu with open_menu and checks its items' names, separators left out.

    A popup menu is no child of the application in the toolkit's tree: a screen reader learns
    of it from the event of its showing, and so does this. The toolkit sends an event only
    once it knows someone listens, which it learns a moment after the listener is
    registered: so open_menu runs again while no menu has shown. It must close a menu left
    open first (Escape), or its click would land on that menu.
    """
    app = application(pid)
    form(app)
    shown = []
    gone = []

    def showing(event):
        if event.detail1 != 1:
            return
        try:
            if role(event.source) in (Atspi.Role.POPUP_MENU, Atspi.Role.MENU):
                shown.append(event.source)
        except GLib.Error:
            # Gone before it could be read: on a busy machine, now and then, a menu that
            # closed as it opened. The next try opens another.
            gone.append(event.source)

    listener = Atspi.EventListener.new(showing)
    listener.register("object:state-changed:showing")
    context = GLib.MainContext.default()

    def delivered():
        while context.iteration(False):
            pass
        return shown[-1] if shown else gone[-1] if gone else None

    try:
        for attempt in range(5):
            gone.clear()
            subprocess.run(open_menu, check=True)
            try:
                # Long enough for a busy machine to show the menu: a try that came too soon
                # would close it again.
                popup = wait_for("a context menu to show", delivered, seconds=15)
            except Failure:
                if attempt == 4:
                    raise
                continue
            if shown:
                break
            if attempt == 4:
                raise Failure("every context menu went away before it could be read")
    finally:
        listener.deregister("object:state-changed:showing")
    names = wait_for("the menu's items",
                     lambda: [c.get_name() for c in children(popup)
                              if role(c) == Atspi.Role.MENU_ITEM])
    # Qt 6.4 names an item with its shortcut after a tab; a toolkit that gives the shortcut
    # apart leaves it out of the name, and then only the items' own texts are compared.
    if not any("\t" in name for name in names):
        items = "|".join(item.split("\t")[0] for item in items.split("|"))
    expect("the context menu's items", "|".join(names), items)
    return 0


def main(argv):
    try:
        if argv[1:2] == ["serve-bus"]:
            return serve_bus()
        if argv[1:2] == ["wait-registry"]:
            return wait_registry()
        if argv[1:2] == ["fetch"] and len(argv) == 4:
            return fetch(int(argv[2]), argv[3])
        if argv[1:2] == ["failure"] and len(argv) in (5, 6):
            return failure(int(argv[2]), *argv[3:])
        if argv[1:2] == ["layout"] and len(argv) == 3:
            return layout(int(argv[2]))
        if argv[1:2] == ["menu"] and len(argv) > 5 and argv[4] == "--":
            return menu(int(argv[2]), argv[3], argv[5:])
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
