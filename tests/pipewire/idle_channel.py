#!/usr/bin/env python3
"""A recorder on a channel nobody plays into receives the channel's silence at the graph's pace
from the moment it is linked, through PipeWire's own tool and through the Pulse protocol,
channels 4 and 16: neither nothing (a stalled source) nor more than time allows (a source that
pads every cycle with a whole buffer)."""
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

SECONDS = 2.0


def frames(path: Path) -> int:
    return len(pwsession.read_wav(path)[0])


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir, pulse=True) as rig:
        failures = []
        for channel in (4, 16):
            native = pwsession.scratch(rig, f"idle-{channel}.wav")
            pulse = pwsession.scratch(rig, f"idle-{channel}-pulse.wav")
            recorders = [rig.record(channel, native),
                         rig.record_pulse(f"tavrin_{channel}.source", pulse)]
            e2e.poll(lambda c=channel: rig.linked(c), "the recorders' links", timeout=10)
            started = time.monotonic()
            time.sleep(SECONDS * e2e.PATIENCE)
            for recorder in recorders:
                rig.finish_recording(recorder)
            elapsed = time.monotonic() - started
            for what, path in (("pw-record", native), ("parecord", pulse)):
                got = frames(path) / pwsession.RATE
                # Recording starts a little after the link and ends a little after the stop.
                if not 0.5 * elapsed <= got <= elapsed + 1.0:
                    failures.append(f"{what} on idle channel {channel} recorded {got:.2f} s "
                                    f"in {elapsed:.2f} s")
                peak = pwsession.levels(pwsession.read_wav(path)).loudest
                if peak != 0.0:
                    failures.append(f"{what} on idle channel {channel} heard {peak}")
        e2e.check(not failures, "; ".join(failures))


e2e.run(scenario, pwsession.PROGRAMS)
