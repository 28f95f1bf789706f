#!/usr/bin/env python3
"""Without a PipeWire server tavrin-driverd refuses to start with one line that names the socket
it tried and the simulated alternative; on a PipeWire driver the controls that stand in for real
programs ('use', 'signal', 'rate') answer an error that says so, and the contract's own controls
still work."""
import os
import subprocess
import tempfile
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e


def scenario(bin_dir: Path) -> None:
    with tempfile.TemporaryDirectory(prefix="tavrin-nopw.") as folder:
        env = {k: v for k, v in os.environ.items()
               if k not in ("PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR")}
        env["XDG_RUNTIME_DIR"] = folder
        done = subprocess.run([str(bin_dir / "tavrin-driverd"), "--socket", f"{folder}/hal.sock",
                               "--state", f"{folder}/state.json"],
                              env=env, capture_output=True, timeout=30 * e2e.PATIENCE)
        lines = done.stderr.decode().strip().splitlines()
        e2e.check(done.returncode != 0, "tavrin-driverd started without PipeWire")
        e2e.check(len(lines) == 1 and f"{folder}/pipewire-0" in lines[0] and
                  "--simulated" in lines[0],
                  f"the refusal should be one line naming the socket and --simulated: {lines}")
        e2e.check(not Path(folder, "hal.sock").exists(), "it left a socket behind")

    with pwsession.Rig(bin_dir) as rig:
        for args in (("use", "3", "on"), ("signal", "3", "0.5"), ("rate", "3", "32000")):
            refused = rig.ctl_run(*args)
            e2e.check(refused.returncode == 1 and b"simulated driver" in refused.stderr,
                      f"{' '.join(args)} should fail naming the simulated driver: "
                      f"{refused.stderr!r}")
        e2e.check(rig.state()["channels"][2]["rate"] == 48000, "a refused control changed a rate")
        rig.ctl("driver", "remove")
        e2e.poll(lambda: not any(n.startswith("tavrin_") for n in rig.nodes()),
                 "every node to go with the driver", timeout=3)
        e2e.check(rig.plug_in() == 0, "a removed driver still has its plug-in")
        rig.ctl("driver", "install")
        e2e.poll(lambda: sum(n.startswith("tavrin_") for n in rig.nodes()) == 32,
                 "the 32 nodes to come back", timeout=3)
        rig.ctl("fail", "mxlv", "get", "!obj")
        e2e.check(not rig.ctl_ok("get", "plugin", "mxlv"), "a fault is not applied")


e2e.run(scenario, pwsession.PROGRAMS)
