#!/usr/bin/python3
# Prints what Ferrow shows, read through the accessibility tree a screen
# reader uses: one line per node, "<depth>\t<role>\t<name>". Nothing when
# Ferrow is not registered (yet).
import sys

import pyatspi


def walk(node, depth, out):
    out.append(f"{depth}\t{node.getRoleName()}\t{node.name or ''}".replace("\n", " "))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == "ferrow":
            walk(app, 0, out)
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
