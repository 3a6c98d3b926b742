#!/usr/bin/python3
# Asks a running client for its accessibility tree over the accessibility bus, as a screen reader
# does: it listens to focus, children and state events and reads each event's source, and walks
# the whole tree over and over. Prints "ready" once it sees the client, then "walked N" when the
# client has gone, the time is up or its input closes; meanwhile one "." for each object it has
# read. Usage: atspi_walker.py PID SECONDS
import select
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)

pid = int(sys.argv[1])
limit = time.monotonic() + float(sys.argv[2])
walked = 0
read = 0
seen = False
stopping = False


def touch(node):
    # What a reader asks of every object it meets: its name, role, states, place, relations,
    # actions, extents, text and value.
    global read
    try:
        node.name
        node.description
        node.getRole()
        node.getState().getStates()
        node.get_index_in_parent()
        node.childCount
        node.get_attributes()
        for relation in node.getRelationSet():
            for i in range(relation.getNTargets()):
                relation.getTarget(i)
        action = node.get_action_iface()
        if action is not None:
            for i in range(action.get_n_actions()):
                action.get_action_name(i)
        component = node.get_component_iface()
        if component is not None:
            component.get_extents(pyatspi.DESKTOP_COORDS)
        text = node.get_text_iface()
        if text is not None:
            text.get_text(0, -1)
        value = node.get_value_iface()
        if value is not None:
            value.get_current_value()
        read += 1
        # One mark per object read, so the client's test can wait until the reader has asked.
        sys.stdout.write(".")
        sys.stdout.flush()
    except Exception:
        pass  # an object that went away meanwhile answers nothing


def walk(node, depth):
    if depth > 40 or asked_to_stop():
        return
    touch(node)
    try:
        count = min(node.childCount, 300)
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1)


def client():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def on_event(event):
    try:
        source = event.source
        touch(source)
        if event.type.startswith("object:children-changed") and event.any_data is not None:
            touch(event.any_data)
        parent = source.parent
        if parent is not None:
            touch(parent)
    except Exception:
        pass


def asked_to_stop():
    # The client's test closes our input when it is done.
    global stopping
    if not stopping and select.select([sys.stdin], [], [], 0)[0] and not sys.stdin.buffer.read1(4096):
        stopping = True
    return stopping


def tick():
    global walked, seen
    if asked_to_stop():
        pyatspi.Registry.stop()
        return False
    app = client()
    if app is None:
        if seen or time.monotonic() > limit:
            pyatspi.Registry.stop()
            return False
        return True
    if not seen:
        seen = True
        print("ready", flush=True)
    walk(app, 0)
    walked += 1
    if walked % 25 == 0:
        print("walker: %d walks, %d objects read" % (walked, read), file=sys.stderr, flush=True)
    if time.monotonic() > limit:
        pyatspi.Registry.stop()
        return False
    return True


pyatspi.Registry.registerEventListener(
    on_event, "focus:", "object:children-changed", "object:state-changed", "object:property-change", "window")
GLib.timeout_add(20, tick)


pyatspi.Registry.start()
print("\nwalked %d read %d" % (walked, read), flush=True)
