"""Reads the program's in-window messages through the accessibility tree, as a
screen reader sees them, and presses their buttons.

    messages.py list                  JSON list of the showing messages:
                                      [{"text": ..., "buttons": [names, sorted]}]
    messages.py press TEXT BUTTON     presses BUTTON on the message whose text
                                      contains TEXT; exit status 1 when there
                                      is no such message or button
    messages.py focused               JSON {"role": ..., "name": ...} of what has
                                      the keyboard focus in the active window,
                                      the page's elements included, or null
    messages.py serve                 the same commands, one a line on standard
                                      input as a JSON array of arguments, each
                                      answered by one line {"status", "output"},
                                      all through one connection to the bus

Needs the session's D-Bus (DBUS_SESSION_BUS_ADDRESS) and a program started
without NO_AT_BRIDGE. Only the window's own widgets are read: the page inside
the web view has a tree of its own, which is skipped.
"""

import ctypes
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The installed id, or a development build's (the same with ".Devel").
APPLICATIONS = ("org.sheetcleave.sheetcleave", "org.sheetcleave.sheetcleave.Devel")


def children(node):
    # A bar that leaves on its own can go while it is being read; what went
    # has no children any more.
    try:
        count = node.get_child_count()
    except GLib.GError:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except GLib.GError:
            continue
        if child is not None:
            yield child


def role_of(node):
    # The web view's own processes register their trees on the bus under
    # names of their own, which may be gone (or not yet there) when read:
    # such a node is not one of the window's widgets.
    try:
        return node.get_role()
    except GLib.GError:
        return None


def message_bars(node):
    role = role_of(node)
    if role is None:
        return
    if role == Atspi.Role.INFO_BAR:
        if node.get_state_set().contains(Atspi.StateType.SHOWING):
            yield node
        return
    if role == Atspi.Role.DOCUMENT_WEB:
        return
    for child in children(node):
        yield from message_bars(child)


def parts(bar):
    """The bar's texts and its buttons by name."""
    texts, buttons = [], {}

    def visit(node):
        role = role_of(node)
        if role is None:
            return
        if role == Atspi.Role.LABEL and node.get_parent().get_role() != Atspi.Role.PUSH_BUTTON:
            texts.append(node.get_name())
        elif role == Atspi.Role.PUSH_BUTTON:
            if node.get_state_set().contains(Atspi.StateType.SHOWING):
                buttons[node.get_name()] = node
            return
        for child in children(node):
            visit(child)

    visit(bar)
    return " ".join(texts), buttons


def messages():
    desktop = Atspi.get_desktop(0)
    found = []
    for application in children(desktop):
        if application.get_name() in APPLICATIONS:
            for bar in message_bars(application):
                text, buttons = parts(bar)
                found.append((text, buttons))
    return found


def focused(node):
    """The innermost node under `node` with the keyboard focus, page included."""
    for child in children(node):
        found = focused(child)
        if found is not None:
            return found
    try:
        return node if node.get_state_set().contains(Atspi.StateType.FOCUSED) else None
    except GLib.GError:
        return None


def focus():
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        if application.get_name() in APPLICATIONS:
            for window in children(application):
                try:
                    active = window.get_state_set().contains(Atspi.StateType.ACTIVE)
                except GLib.GError:
                    continue
                if active:
                    node = focused(window)
                    if node is not None:
                        try:
                            return {"role": node.get_role_name(), "name": node.get_name()}
                        except GLib.GError:
                            return None
    return None


def answer(arguments):
    """Gives (status, output) for one command."""
    if arguments[:1] == ["list"]:
        return 0, json.dumps([{"text": text, "buttons": sorted(buttons)} for text, buttons in messages()])
    if arguments[:1] == ["focused"]:
        return 0, json.dumps(focus())
    if len(arguments) == 3 and arguments[0] == "press":
        _, text, button = arguments
        for found_text, buttons in messages():
            if text in found_text and button in buttons:
                buttons[button].get_action_iface().do_action(0)
                return 0, ""
        return 1, f"no showing message with {text!r} and a button {button!r}"
    return 2, __doc__


def serve():
    """One command a line on standard input, as JSON arguments; one JSON
    answer a line, {"status": ..., "output": ...}, in its place."""
    # Nothing read is kept: every question goes to the program. Kept answers
    # are brought up to date by the programs' events, which this reader,
    # waiting on its standard input, would take late and out of turn.
    ctypes.c_int.in_dll(ctypes.CDLL("libatspi.so.0"), "atspi_no_cache").value = 1
    context = GLib.MainContext.default()
    for line in sys.stdin:
        # The events that came meanwhile, which nothing reads, are let go.
        for _ in range(100000):
            if not context.iteration(False):
                break
        try:
            status, output = answer(json.loads(line))
        except GLib.GError as error:
            # The bus itself failed: this reader is replaced.
            status, output = 3, str(error)
        print(json.dumps({"status": status, "output": output}), flush=True)
    return 0


def main(arguments):
    if arguments == ["serve"]:
        return serve()
    status, output = answer(arguments)
    print(output, file=sys.stdout if status == 0 else sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
