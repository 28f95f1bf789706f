#!/usr/bin/env python3
"""`tavrin-driverctl state` counts each channel's cycles since the driver started: the source
cycles run and, of what the driver itself can lose, the cycles without a block from the sink, the
cycles without a buffer to fill and the sink cycles whose source could not be started. Channels 1
and 16 count while a player and a recorder use them and no other channel moves. A player that
stops handing blocks stops its channel's cycles, the other channel's go on, and no loss is put
on the driver: that silence is the player's. Once the programs end, the counts stand."""
import signal
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

USED = (1, 16)
KINDS = ("run", "withoutBlock", "withoutBuffer", "sourceNotStarted", "blocksPassedOver")


def counts(rig: pwsession.Rig) -> dict[int, dict[str, int]]:
    channels = rig.state()["channels"]
    found = {c["channel"]: c.get("cycles") for c in channels}
    e2e.check(all(isinstance(v, dict) and set(v) == set(KINDS) for v in found.values()),
              f"each channel's cycles are counted as {KINDS}: {found}")
    return found


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        e2e.check(all(c["run"] == 0 for c in counts(rig).values()), "cycles before any use")
        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"), pwsession.tone(30.0, 0.5))
        recorders, players = {}, {}
        for channel in USED:
            recorders[channel] = rig.record(channel,
                                            pwsession.scratch(rig, f"heard-{channel}.wav"))
            players[channel] = rig.play(channel, tone)
        e2e.poll(lambda: all(counts(rig)[c]["run"] >= 50 for c in USED),
                 "the used channels' cycles to count", timeout=10)

        stopped = players[16].pid
        players[16].send_signal(signal.SIGSTOP)
        try:
            # A cycle under way when the player stopped may still finish.
            time.sleep(0.5)
            before = counts(rig)
            e2e.poll(lambda: counts(rig)[1]["run"] >= before[1]["run"] + 20,
                     "channel 1's cycles to go on", timeout=10)
            after = counts(rig)
        finally:
            players[16].send_signal(signal.SIGCONT)
        e2e.check(after[16] == before[16],
                  f"channel 16 counted cycles while its player {stopped} handed no block: "
                  f"{before[16]} -> {after[16]}")

        for channel in USED:
            rig.finish_recording(recorders[channel])
            e2e.end_process(players[channel])
        e2e.poll(lambda: not any(rig.linked(c) for c in USED), "the programs' links to go",
                 timeout=10)
        ended = counts(rig)
        time.sleep(0.5)
        e2e.check(counts(rig) == ended, "cycles counted with nobody using the channels")
        for channel, found in ended.items():
            if channel in USED:
                e2e.check(found["run"] > 0 and all(found[k] <= found["run"] for k in KINDS),
                          f"channel {channel}'s cycles: {found}")
            else:
                e2e.check(all(v == 0 for v in found.values()),
                          f"channel {channel} counted cycles nobody ran: {found}")


e2e.run(scenario, pwsession.PROGRAMS)
