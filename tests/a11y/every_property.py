#!/usr/bin/env python3
"""Any program on the accessibility bus may read every property of every object of the panel at
once (org.freedesktop.DBus.Properties.GetAll), interface by interface, and the panel answers
each with what reading the properties one by one gives; a malformed property call is refused
with an error. The panel lives through all of it."""
from pathlib import Path

import atspi
import e2e


def scenario(bin_dir: Path) -> None:
    import dbus  # pylint: disable=import-outside-toplevel
    with atspi.A11ySession(bin_dir) as s:
        s.app()
        registry = s.bus.get_object(atspi.REGISTRY_NAME, "/org/a11y/atspi/accessible/root")
        (name, root), = registry.GetChildren(dbus_interface=atspi.ACCESSIBLE)

        objects, waiting = [], [str(root)]
        while waiting:
            path = waiting.pop()
            objects.append(path)
            children = s.bus.get_object(name, path).GetChildren(dbus_interface=atspi.ACCESSIBLE)
            waiting += [str(p) for _n, p in children]
        e2e.check(len(objects) > 16 * 10, f"only {len(objects)} objects")

        read = 0
        for path in objects:
            proxy = s.bus.get_object(name, path)
            for interface in proxy.GetInterfaces(dbus_interface=atspi.ACCESSIBLE):
                every = proxy.GetAll(interface, dbus_interface=atspi.PROPERTIES)
                for prop, value in every.items():
                    one = proxy.Get(interface, prop, dbus_interface=atspi.PROPERTIES)
                    e2e.check(one == value, f"{path} {interface}.{prop}: {value!r} from GetAll, "
                                            f"{one!r} alone")
                    read += 1
                if interface == atspi.ACCESSIBLE:
                    e2e.check({"Name", "Description", "Parent", "ChildCount"} <= set(every),
                              f"{path}: {sorted(every)}")
        e2e.check(s.panel.poll() is None, "the panel ended")

        fader = s.control("Channel 16 volume")
        every = s.bus.get_object(name, fader.path).GetAll("org.a11y.atspi.Value",
                                                           dbus_interface=atspi.PROPERTIES)
        e2e.check(every == {"CurrentValue": 0.0, "MinimumValue": -100.0, "MaximumValue": 12.0,
                            "MinimumIncrement": 0.1, "Text": "+0.0 dB"},
                  f"channel 16's volume: {every}")

        for member, args in (("Get", (atspi.ACCESSIBLE,)), ("GetAll", ()), ("Set", ("x",)),
                             ("Forget", (atspi.ACCESSIBLE, "Name"))):
            try:
                s.bus.call_blocking(name, fader.path, atspi.PROPERTIES, member,
                                    "s" * len(args), args)
                raise e2e.Failure(f"{member}{args} was answered")
            except dbus.DBusException as error:
                e2e.check(error.get_dbus_name() == "org.freedesktop.DBus.Error.InvalidArgs",
                          f"{member}{args}: {error}")
        print(f"{len(objects)} objects, {read} properties read")


atspi.run(scenario)
