#!/usr/bin/env python3
"""PipeWire killed and started again under a running tavrin-driverd: the plug-in vanishes while
it is gone (the daemon keeps answering), then comes back by itself within 2 s with every
channel's name, visibility, gain, mute and rate. The log says each of the two events in one
line, not a line per channel's node, and says the channels are restored once their nodes are
there; a server that takes the driver's connection while PipeWire is gone and drops it, as a
PipeWire on its way out does, is part of the same absence and not said again."""
import contextlib
import socket
import threading
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e


@contextlib.contextmanager
def dropping_server(path: Path):
    """A socket at PipeWire's address that takes each connection and drops it a moment later,
    as a PipeWire on its way out does; yields the list of connections dropped so far."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(path))
    listener.listen()
    listener.settimeout(0.1)
    dropped: list[int] = []
    done = threading.Event()

    def serve() -> None:
        while not done.is_set():
            try:
                connection, _ = listener.accept()
            except socket.timeout:
                continue
            done.wait(0.2)
            connection.close()
            dropped.append(1)

    server = threading.Thread(target=serve)
    server.start()
    try:
        yield dropped
    finally:
        done.set()
        server.join()
        listener.close()
        path.unlink()


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        rig.set_channel("mxnm", 2, "Navegador", others="")
        rig.set_channel("mxgn", 2, -6.0, others=0.0)
        rig.set_channel("mxmu", 4, 1, others=0)
        rig.set_channel("mxon", 7, 0, others=1)
        rig.set("device:2", "nsrt", 44100)
        before = rig.state()["channels"]
        plug_in = rig.plug_in()
        e2e.check(plug_in != 0, "no plug-in to begin with")

        assert rig.pipewire is not None
        said_before = len(rig.log("driverd"))
        rig.pipewire.stop_server()
        e2e.poll(lambda: rig.plug_in() == 0, "the plug-in to vanish", timeout=3)
        e2e.check(rig.get("system", "uidd", "Tavrin_2") == 0, "a device outlived PipeWire")
        e2e.check(rig.driver is not None and rig.driver.poll() is None, "the daemon exited")
        with dropping_server(rig.pipewire.runtime / "pipewire-0") as dropped:
            e2e.poll(lambda: len(dropped) >= 2, "the driver to try a dropping server twice",
                     timeout=10)
        e2e.check(rig.driver.poll() is None, "the daemon exited on a dropped connection")

        rig.pipewire.start_server()
        e2e.poll(lambda: rig.plug_in() == plug_in, "the plug-in to come back", timeout=2)
        restored = "tavrin-driverd: PipeWire is back; the channels are restored"
        e2e.poll(lambda: restored in rig.log("driverd")[said_before:],
                 "the log to say the channels are back", timeout=5)
        nodes = rig.nodes()
        e2e.check(all(f"tavrin_{n}{side}" in nodes for n in range(1, 17) if n != 7
                      for side in ("", ".source")),
                  f"the channels were said to be restored without their nodes: {sorted(nodes)}")
        said = rig.log("driverd")[said_before:].splitlines()
        e2e.check(said == ["tavrin-driverd: PipeWire went away; the driver is absent until it "
                           "is back", restored],
                  f"the restart should be said in two lines: {said}")
        e2e.check(rig.state()["channels"] == before, "settings changed across the restart")
        nodes = rig.nodes()
        e2e.check(nodes["tavrin_2"]["props"].get("node.description") == "Navegador" and
                  str(nodes["tavrin_2"]["props"].get("audio.rate")) == "44100",
                  f"channel 2 came back as {nodes['tavrin_2']['props']}")
        e2e.check(not any(n.startswith("tavrin_7") for n in nodes), "hidden channel 7 came back")

        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"),
                                   pwsession.tone(0.5, 0.5, lead=0.05))
        heard = rig.through(2, tone)[2]
        e2e.check(abs(pwsession.db(heard.peak) - (-12.0)) <= 0.1,
                  f"channel 2 lost its gain across the restart: {heard}")
        muted = rig.through(4, tone)[4]
        e2e.check(muted.loudest <= 1e-5, f"channel 4 lost its mute across the restart: {muted}")


e2e.run(scenario, pwsession.PROGRAMS)
