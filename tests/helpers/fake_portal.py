#!/usr/bin/python3
# A stand-in desktop portal for the tests of the file dialogs: owns the
# portal's name on the session bus named by DBUS_SESSION_BUS_ADDRESS, answers
# every FileChooser.OpenFile with the Response and URIs given on the command
# line, and appends what each call asked for to a log, one JSON line a call.
#
#   fake_portal.py LOG RESPONSE [--early] [URI...]
#
# --early sends the Response before the call's reply, as a portal may when
# it answers at once; a RESPONSE below 0 never answers, as an open dialog. The signal goes to the whole bus, not to the caller
# alone, so only a caller that listens for its request path receives it.
# Prints "ready" once the name is owned.
import json
import sys

from gi.repository import Gio, GLib

INTERFACE_XML = """
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>
"""

arguments = sys.argv[1:]
log_path, response = arguments[0], int(arguments[1])
early = "--early" in arguments[2:]
uris = [a for a in arguments[2:] if a != "--early"]
loop = GLib.MainLoop()


def request_path(sender, token):
    return "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent_window, title, options = parameters.unpack()
    handle = request_path(sender, options.get("handle_token", "none"))
    folder = options.get("current_folder")
    with open(log_path, "a") as log:
        log.write(json.dumps({
            "handle": handle,
            "title": title,
            "multiple": options.get("multiple", False),
            "directory": options.get("directory", False),
            "current_folder": bytes(folder).decode("utf-8", "replace") if folder is not None else None,
        }) + "\n")
    def respond():
        results = {"uris": GLib.Variant("as", uris)} if response == 0 else {}
        signal = GLib.Variant("(ua{sv})", (response, results))
        connection.emit_signal(None, handle, "org.freedesktop.portal.Request", "Response", signal)
        connection.flush_sync(None)
        return False

    if response < 0:
        invocation.return_value(GLib.Variant("(o)", (handle,)))
    elif early:
        respond()
        invocation.return_value(GLib.Variant("(o)", (handle,)))
    else:
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        GLib.timeout_add(200, respond)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML)
    connection.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda connection, name: loop.quit())
loop.run()
