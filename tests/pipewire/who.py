#!/usr/bin/env python3
"""`tavrin-driverctl who` names the programs using each channel: a player of channel 1
(pw-play) plays, a recorder of channel 16 through the Pulse protocol (parecord) records, a
recorder of channel 1's sink monitor records too, each with its process ID; `who 16` lists
channel 16 alone, the unused channels list nobody, once the programs end nobody is listed, and
no channel 17 is answered."""
import json
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e


def programs(rig: pwsession.Rig, *channel: str) -> dict[int, list[tuple]]:
    listed = json.loads(rig.ctl("who", *channel))
    return {entry["channel"]: sorted((p["name"], p["pid"], p["direction"])
                                     for p in entry["programs"]) for entry in listed}


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir, pulse=True) as rig:
        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"), pwsession.tone(30.0, 0.5))
        player = rig.play(1, tone)
        recorder = rig.record_pulse("tavrin_16.source", pwsession.scratch(rig, "r16.wav"))
        monitor = rig.spawn("monitor1", [
            "pw-record", "--target", "tavrin_1", "-P", "{ stream.capture.sink=true }",
            str(pwsession.scratch(rig, "m1.wav"))], env=rig.env)
        expected = {1: [("pw-play", player.pid, "plays"), ("pw-record", monitor.pid, "records")],
                    16: [("parecord", recorder.pid, "records")]}
        try:
            e2e.poll(lambda: {c: v for c, v in programs(rig).items() if v} == expected,
                     f"who to list {expected}", timeout=10)
            alone = programs(rig, "16")
            e2e.check(alone == {16: expected[16]}, f"who 16 lists {alone}")
        except e2e.Failure as failure:
            raise e2e.Failure(f"{failure}; who lists {programs(rig)}") from None
        finally:
            rig.finish_recording(recorder)
            rig.finish_recording(monitor)
            e2e.end_process(player)
        e2e.poll(lambda: not any(programs(rig).values()), "who to list nobody", timeout=10)
        refused = rig.ctl_run("who", "17")
        e2e.check(refused.returncode != 0, "who 17 was answered")


e2e.run(scenario, pwsession.PROGRAMS)
