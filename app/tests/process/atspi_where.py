#!/usr/bin/python3
# Prints where Ferrow shows a node of the given role and name, as a screen
# reader finds it: "<x> <y>", its centre in screen coordinates. Nothing when
# Ferrow shows no such node (yet).
#
# Usage: atspi_where.py ROLE NAME
import sys

import pyatspi


def find(node, role, name):
    state = node.getState()
    if node.getRoleName() == role and node.name == name and state.contains(pyatspi.STATE_SHOWING):
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def main():
    role, name = sys.argv[1], sys.argv[2]
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or (app.name or "").lower() != "ferrow":
            continue
        node = find(app, role, name)
        if node is not None:
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if box.width > 0 and box.height > 0:
                print(box.x + box.width // 2, box.y + box.height // 2)
                return


if __name__ == "__main__":
    main()
