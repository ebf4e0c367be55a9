#!/usr/bin/python3
# A Secret Service on a private session bus, for tests: the part of the interface libsecret's
# password calls use (plain sessions, one default collection, items made, searched and read),
# with what it keeps written to a file after every change. Usage: secret_service_peer.py STORE_FILE
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.freedesktop.secrets"
BASE = "/org/freedesktop/secrets"
IFACE = "org.freedesktop.Secret"

store_file = sys.argv[1]
items = {}  # path -> {"attributes": {...}, "label": str, "secret": bytes}


def save():
    with open(store_file, "w") as out:
        json.dump({p: {"attributes": i["attributes"], "label": i["label"], "secret": i["secret"].decode("latin-1")}
                   for p, i in items.items()}, out)


class NotSupported(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.NotSupported"


class Session(dbus.service.Object):
    @dbus.service.method(IFACE + ".Session")
    def Close(self):
        self.remove_from_connection()


class Item(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.method(IFACE + ".Item", in_signature="o", out_signature="(oayays)")
    def GetSecret(self, session):
        return (session, dbus.ByteArray(b""), dbus.ByteArray(items[self.path]["secret"]), "text/plain")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        i = items[self.path]
        return {"Attributes": dbus.Dictionary(i["attributes"], signature="ss"), "Label": i["label"],
                "Locked": False, "Created": dbus.UInt64(0), "Modified": dbus.UInt64(0)}


class Collection(dbus.service.Object):
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    @dbus.service.method(IFACE + ".Collection", in_signature="a{sv}(oayays)b", out_signature="oo")
    def CreateItem(self, properties, secret, replace):
        attributes = {str(k): str(v) for k, v in properties.get(IFACE + ".Item.Attributes", {}).items()}
        label = str(properties.get(IFACE + ".Item.Label", ""))
        path = None
        if replace:
            path = next((p for p, i in items.items() if i["attributes"] == attributes), None)
        if path is None:
            path = BASE + "/collection/login/%d" % (len(items) + 1)
            Item(bus, path)
        items[path] = {"attributes": attributes, "label": label, "secret": bytes(secret[2])}
        save()
        return (dbus.ObjectPath(path), dbus.ObjectPath("/"))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"Items": dbus.Array([dbus.ObjectPath(p) for p in items], signature="o"), "Label": "Login",
                "Locked": False, "Created": dbus.UInt64(0), "Modified": dbus.UInt64(0)}


class Service(dbus.service.Object):
    sessions = 0

    @dbus.service.method(IFACE + ".Service", in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, value):
        if algorithm != "plain":
            raise NotSupported("only plain sessions")
        Service.sessions += 1
        path = BASE + "/session/%d" % Service.sessions
        Session(bus, path)
        return (dbus.String("", variant_level=1), dbus.ObjectPath(path))

    @dbus.service.method(IFACE + ".Service", in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, attributes):
        wanted = {str(k): str(v) for k, v in attributes.items()}
        found = [dbus.ObjectPath(p) for p, i in items.items() if all(i["attributes"].get(k) == v for k, v in wanted.items())]
        return (dbus.Array(found, signature="o"), dbus.Array([], signature="o"))

    @dbus.service.method(IFACE + ".Service", in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        return (objects, dbus.ObjectPath("/"))

    @dbus.service.method(IFACE + ".Service", in_signature="aoo", out_signature="a{o(oayays)}")
    def GetSecrets(self, paths, session):
        return dbus.Dictionary({p: (session, dbus.ByteArray(b""), dbus.ByteArray(items[p]["secret"]), "text/plain")
                                for p in paths if p in items}, signature="o(oayays)")

    @dbus.service.method(IFACE + ".Service", in_signature="s", out_signature="o")
    def ReadAlias(self, name):
        return dbus.ObjectPath(BASE + "/collection/login")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"Collections": dbus.Array([dbus.ObjectPath(BASE + "/collection/login")], signature="o")}


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(SERVICE, bus)
Service(bus, BASE)
login = Collection()
login.add_to_connection(bus, BASE + "/collection/login")
# libsecret names the default collection by its alias path.
login.add_to_connection(bus, BASE + "/aliases/default")
save()
GLib.MainLoop().run()
