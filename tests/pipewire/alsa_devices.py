#!/usr/bin/env python3
"""Programs that list ALSA's devices find the channels: ALSA's configuration as an install leaves
it (the build's 60-tavrin.conf beside the system's own) lists tavrin_1 ... tavrin_16, described
"Tavrin N"; aplay into tavrin_1 and tavrin_16 reaches that channel's recorders at the tone's
level and no other channel's, arecord from them records what passes through, and a PortAudio
program (through PyAudio, as Audacity lists devices) lists the sixteen and records from one."""
import json
import subprocess
import sys
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

TONE = 0.5  # -6 dBFS
TOLERANCE_DB = 0.1
CHANNELS = (1, 16)
SYSTEM_PYTHON = "/usr/bin/python3"  # where Debian's PyAudio is

# Lists PortAudio's ALSA devices by name, then records a second from one: JSON on stdout.
PORTAUDIO_PROBE = r"""
import json, struct, sys
import pyaudio
audio = pyaudio.PyAudio()
names = [audio.get_device_info_by_index(i)["name"] for i in range(audio.get_device_count())]
wanted = sys.argv[1]
index = names.index(wanted) if wanted in names else None
samples = []
if index is not None:
    stream = audio.open(format=pyaudio.paFloat32, channels=2, rate=48000, input=True,
                        input_device_index=index, frames_per_buffer=1024)
    data = b"".join(stream.read(1024, exception_on_overflow=False) for _ in range(94))
    stream.close()
    samples = list(struct.unpack(f"{len(data) // 4}f", data))[0::2]
audio.terminate()
print(json.dumps({"names": names, "samples": samples}))
"""


def alsa_env(rig: pwsession.Rig, conf: Path) -> dict[str, str]:
    """The session's environment with ALSA reading the system's configuration and the build's
    channel devices, as an install leaves them."""
    env = dict(rig.env)
    env["ALSA_CONFIG_PATH"] = f"/usr/share/alsa/alsa.conf:{conf}"
    return env


def listed(env: dict[str, str], tool: str) -> dict[str, str]:
    """Device name -> description, as `tool -L` lists them."""
    done = subprocess.run([tool, "-L"], env=env, capture_output=True, text=True,
                          timeout=20 * e2e.PATIENCE)
    e2e.check(done.returncode == 0, f"{tool} -L failed: {done.stderr}")
    devices, name = {}, None
    for line in done.stdout.splitlines():
        if line and not line[0].isspace():
            name = line.strip()
            devices[name] = ""
        elif name is not None and not devices[name]:
            devices[name] = line.strip()
    return devices


def played_into(rig: pwsession.Rig, player: subprocess.Popen, timeout: float) -> set[str]:
    """Waits for `player` to end; the nodes other programs were seen playing into meanwhile
    (what a failure says: where the audio went)."""
    deadline = time.monotonic() + timeout
    reached: set[str] = set()
    while player.poll() is None:
        e2e.check(time.monotonic() < deadline, "aplay did not end")
        reached |= {f"{inp} (from {out})" for out, inp in rig.links()
                    if out is not None and not out.startswith("tavrin_")
                    and inp is not None and not inp == "pw-record"}
        time.sleep(0.1)
    return reached


def scenario(bin_dir: Path, conf: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        env = alsa_env(rig, conf)
        expected = {f"tavrin_{n}": f"Tavrin {n}" for n in range(1, 17)}
        for tool in ("aplay", "arecord"):
            found = listed(env, tool)
            e2e.check({k: found.get(k) for k in expected} == expected,
                      f"{tool} -L lists {found}, not {expected}")

        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"),
                                   pwsession.tone(3.0, TONE, lead=0.3))
        for channel in CHANNELS:
            other = 17 - channel
            heard = {c: pwsession.scratch(rig, f"aplay-{channel}-heard-{c}.wav")
                     for c in (channel, other)}
            recorders = [rig.record(c, path) for c, path in heard.items()]
            e2e.poll(lambda: all(rig.linked(c) for c in heard), "the recorders' links",
                     timeout=10)
            player = rig.spawn(f"aplay{channel}", ["aplay", "-q", "-D", f"tavrin_{channel}",
                                                    str(tone)], env=env)
            reached = played_into(rig, player, timeout=30 * e2e.PATIENCE)
            e2e.check(player.returncode == 0,
                      f"aplay -D tavrin_{channel}: {rig.log(f'aplay{channel}')!r}")
            time.sleep(0.2)
            for recorder in recorders:
                rig.finish_recording(recorder)
            got = pwsession.levels(pwsession.read_wav(heard[channel]))
            e2e.check(abs(pwsession.db(got.peak) - pwsession.db(TONE)) <= TOLERANCE_DB,
                      f"aplay into tavrin_{channel}: channel {channel} heard {got}; while aplay "
                      f"ran, programs played into {sorted(reached) or 'no node'}")
            stray = pwsession.levels(pwsession.read_wav(heard[other])).loudest
            e2e.check(stray == 0.0, f"aplay into tavrin_{channel} reached channel {other}")

            recorded = pwsession.scratch(rig, f"arecord-{channel}.wav")
            recorder = rig.spawn(f"arecord{channel}", [
                "arecord", "-q", "-D", f"tavrin_{channel}", "-f", "FLOAT_LE", "-c", "2",
                "-r", str(pwsession.RATE), str(recorded)], env=env)
            e2e.poll(lambda: rig.linked(channel), "arecord's link", timeout=10)
            player = rig.play(channel, tone)
            player.wait(timeout=30 * e2e.PATIENCE)
            time.sleep(0.2)
            rig.finish_recording(recorder)
            got = pwsession.levels(pwsession.read_wav(recorded))
            e2e.check(abs(pwsession.db(got.peak) - pwsession.db(TONE)) <= TOLERANCE_DB,
                      f"arecord from tavrin_{channel} recorded {got}")

        channel = CHANNELS[-1]
        player = rig.spawn("portaudio-tone", ["pw-play", "--target", f"tavrin_{channel}",
                                              str(pwsession.write_wav(
                                                  pwsession.scratch(rig, "long.wav"),
                                                  pwsession.tone(30.0, TONE)))], env=env)
        try:
            probe = subprocess.run([SYSTEM_PYTHON, "-c", PORTAUDIO_PROBE, f"tavrin_{channel}"],
                                   env=env, capture_output=True, text=True,
                                   timeout=30 * e2e.PATIENCE)
        finally:
            e2e.stop_process(player)
        e2e.check(probe.returncode == 0, f"the PortAudio program failed: {probe.stderr}")
        result = json.loads(probe.stdout.splitlines()[-1])
        missing = [n for n in expected if n not in result["names"]]
        e2e.check(not missing, f"PortAudio does not list {missing}: {result['names']}")
        got = pwsession.levels([result["samples"]])
        e2e.check(abs(pwsession.db(got.peak) - pwsession.db(TONE)) <= TOLERANCE_DB,
                  f"the PortAudio program recorded from tavrin_{channel}: {got}")


if len(sys.argv) != 3:
    sys.exit("usage: alsa_devices.py BIN_DIR ALSA_CONF")
e2e.run(lambda bin_dir: scenario(bin_dir, Path(sys.argv[2]).resolve()), pwsession.PROGRAMS)
