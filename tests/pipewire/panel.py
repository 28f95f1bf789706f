#!/usr/bin/env python3
"""The panel on a real PipeWire driver: channel 3's meter moves while a tone plays into the
channel, and a click on its mute button silences what a recorder hears from it."""
import signal
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

CHANNEL = 3


def lit(shot: e2e.Shot, channel: int) -> int:
    """Pixels of the meter's middle row that are not the meter's background."""
    x, y, w, h = e2e.meter(channel)
    return sum(1 for p in shot.row(y + h // 2, x + 2, x + w - 2)
               if e2e.distance(p, e2e.STRIP_BACKGROUND) > 30)


def scenario(bin_dir: Path) -> None:
    audio: dict[str, pwsession.PipeWire] = {}

    def start_pipewire(session: e2e.Session) -> None:
        assert session.programs is not None
        audio["pw"] = pwsession.PipeWire(session.programs, session.env)
        audio["pw"].start()
        session.extra_env.update({k: audio["pw"].env[k] for k in (
            "PIPEWIRE_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS")})

    with e2e.Session(bin_dir, simulated=False, before_driver=start_pipewire) as s:
        pw = audio["pw"]
        e2e.poll(lambda: "tavrin_3" in pw.nodes(), "channel 3's nodes", timeout=10)
        s.park_mouse()
        e2e.check(lit(s.shot(), CHANNEL) == 0, "channel 3's meter moves before any audio")

        tone = pwsession.write_wav(s.tmp / "tone.wav", pwsession.tone(30.0, 0.5))
        s.spawn("player", ["pw-play", "--target", "tavrin_3", str(tone)], env=pw.env)
        e2e.poll(lambda: lit(s.shot(), CHANNEL) > 40, "channel 3's meter to show the tone",
                 timeout=5)
        e2e.check(lit(s.last_shot, 4) == 0, "channel 4's meter moved with channel 3's tone")

        s.act(lambda: s.click(*e2e.centre(e2e.mute_button(CHANNEL))),
              lambda: s.channel(CHANNEL)["mute"] or None, "channel 3 muted by the click",
              timeout=2)
        e2e.poll(lambda: lit(s.shot(), CHANNEL) == 0, "channel 3's meter to fall silent",
                 timeout=5)
        recording = s.tmp / "muted.wav"
        recorder = s.spawn("recorder", ["pw-record", "--target", "tavrin_3.source", "--format",
                                        "f32", "--rate", "48000", "--channels", "2",
                                        str(recording)], env=pw.env)
        e2e.poll(lambda: recording.exists() and recording.stat().st_size > 48000 * 8 // 2,
                 "half a second of recording", timeout=10)
        s.finish(recorder, signal.SIGINT)  # as Ctrl-C: the recorder completes its file
        heard = pwsession.levels(pwsession.read_wav(recording))
        e2e.check(heard.loudest <= 1e-5, f"the muted channel still sounds: {heard}")


e2e.run(scenario)
