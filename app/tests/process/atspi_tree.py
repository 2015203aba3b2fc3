#!/usr/bin/python3
# Prints what Ferrow shows, read through the accessibility tree a screen
# reader uses: one line per node, "<depth>\t<role>\t<name>". With --states,
# "<depth>\t<role>\t<states>\t<name>", where <states> lists "selected" and
# "focused" as the node has them, and for a list or table "rows=" and the
# rows it says are selected, joined by colons; all joined by commas. Nothing
# when Ferrow is not registered (yet).
import sys

import pyatspi


def states(node):
    out = []
    held = node.getState()
    for name, state in (("selected", pyatspi.STATE_SELECTED), ("focused", pyatspi.STATE_FOCUSED)):
        if held.contains(state):
            out.append(name)
    try:
        rows = node.queryTable().getSelectedRows()
        out.append("rows=" + ":".join(str(row) for row in rows))
    except NotImplementedError:
        pass
    return ",".join(out)


def walk(node, depth, out, with_states):
    fields = [str(depth), node.getRoleName()]
    if with_states:
        fields.append(states(node))
    fields.append(node.name or "")
    out.append("\t".join(fields).replace("\n", " "))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out, with_states)


def main():
    with_states = "--states" in sys.argv[1:]
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == "ferrow":
            walk(app, 0, out, with_states)
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
