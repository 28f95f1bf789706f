#!/usr/bin/env python3
"""Without a PipeWire server tavrin-driverd refuses to start with one line that names the socket
it tried and the simulated alternative; on a PipeWire driver the controls that stand in for real
programs ('use', 'signal', 'rate') answer an error that says so, and so do the test controls
('driver', 'fail', 'answer', 'stall'), which would remove, break or slow the user's real
channels: every channel and answer stays as it was."""
import json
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
        plug_in = rig.plug_in()
        names = json.loads(rig.ctl("get", "plugin", "mxnm"))
        for args in (("driver", "remove"), ("driver", "install"), ("stall", "5000"),
                     ("stall", "0"), ("fail", "mxlv", "get", "!obj"), ("fail", "mxlv", "off"),
                     ("answer", "mxnm", '["x"]'), ("answer", "mxnm", "off")):
            refused = rig.ctl_run(*args)
            e2e.check(refused.returncode == 1 and
                      f"'{args[0]}' is a test control of the simulated driver".encode()
                      in refused.stderr,
                      f"{' '.join(args)} should fail naming the simulated driver: "
                      f"{refused.stderr!r}")
        e2e.check(rig.plug_in() == plug_in and rig.state()["installed"] is True,
                  "a refused control removed the driver")
        e2e.check(sum(n.startswith("tavrin_") for n in rig.nodes()) == 32,
                  f"a refused control took nodes away: {sorted(rig.nodes())}")
        e2e.check(rig.ctl_ok("get", "plugin", "mxlv") and
                  json.loads(rig.ctl("get", "plugin", "mxnm")) == names,
                  "a refused fault or answer was applied")


e2e.run(scenario, pwsession.PROGRAMS)
