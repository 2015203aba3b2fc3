#!/usr/bin/python3
# A panel's tray, standing in on the test's session bus: it owns
# org.kde.StatusNotifierWatcher with a host registered, as a panel does once
# it runs, and reads the menu of every item that registers with it.
#
# Usage: status_notifier_host.py REPORT
# Writes "ready" on descriptor 3 once it owns its name. Appends to REPORT
# "item SERVICE" for each registration, then "menu A|B|-|C" once that item's
# menu has entries (its labels in order, "-" for a separator).
import os
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
# A menu still being exported is read again, this often.
ATTEMPTS, EVERY_MS = 100, 100

report_path = sys.argv[1]
items = []


def report(line):
    with open(report_path, "a") as out:
        out.write(line + "\n")


def call(bus, service, path, interface, method, args, reply):
    return bus.call_sync(service, path, interface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def labels(bus, service, path):
    menu = call(bus, service, path, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")[0]
    _, (_, _, children) = call(bus, service, menu, "com.canonical.dbusmenu", "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return ["-" if props.get("type") == "separator" else props.get("label", "")
            for (_, props, _) in children]


def read_menu(bus, service, path, attempts):
    try:
        shown = labels(bus, service, path)
    except GLib.Error:
        shown = []
    if shown:
        report("menu " + "|".join(shown))
    elif attempts > 1:
        GLib.timeout_add(EVERY_MS, read_menu, bus, service, path, attempts - 1)
    return False


def on_call(bus, sender, path, interface, method, args, invocation):
    if method == "RegisterStatusNotifierItem":
        name = args.unpack()[0]
        service, item_path = (sender, name) if name.startswith("/") else (name, "/StatusNotifierItem")
        items.append(service)
        report("item " + service)
        bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                        GLib.Variant("(s)", (service,)))
        # After the answer: the item may wait for it before it serves its menu.
        GLib.idle_add(read_menu, bus, service, item_path, ATTEMPTS)
    invocation.return_value(None)


def on_property(bus, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_bus(bus, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_property, None)


def on_name(bus, name):
    bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierHostRegistered", None)
    os.write(3, b"ready\n")


def main():
    Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                     lambda *_: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
