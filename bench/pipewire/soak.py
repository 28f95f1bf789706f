#!/usr/bin/env python3
"""A soak of the real-time path: 16 players and 16 recorders for a chosen time, under a control
storm, through Tavrin and through the two ways a Linux user builds the same by hand.

usage: bench/pipewire/soak.py BUILD_DIR [--seconds N] [--routing tavrin,loopback,nullsink]
                              [--quantum Q] [--stormed 4,8,12,16] [--no-storm] [--idle S]
                              [--storm gains=50,mutes=4,renames=2,levels=100]
                              [--storm-elsewhere]

For each routing in turn, on a private PipeWire session of its own (see routes.py): every
channel gets a recorder (pw-record, mono 32-bit float), which first records its idle channel for
S seconds (10 by default: it must be handed silence, not nothing), and then a player of its sine
(pw-play of a file, 220 Hz * (1 + k/8), -12 dBFS). After a warm-up, for N seconds (300 by
default) the routing runs; with tavrin a control storm runs against tavrin-driverd (gains 50/s,
mute toggles 4/s and renames 2/s, level reads 100/s). The other routings get the same storm
against a simulated driver outside the graph: its hundred and more short-lived tavrin-driverctl
processes a second load the machine alike for every routing, so that what differs is what the
driver does with the calls. With --storm-elsewhere tavrin's storm goes to a simulated driver
too: the routings then differ only in their audio path. Gains and mutes move only the stormed
channels, which are shown but not judged; every other recording is judged for gaps and
discontinuities (tone_check.py) within the window; for tavrin, the driver's own count of the
cycles it lost over the window (`tavrin-driverctl state`) tells its dropouts from the players'.
Also measured: the recorders' lost time (wall time recorded against samples written), xruns (the
running driver's over the window, from pw-top, which runs only for a snapshot on either side of
it, as it disturbs what is measured), the graph's quantum, the CPU of the routing's processes, of
the PipeWire daemon and of the session manager (% of one core), and, for tavrin, the driver's RSS
and open descriptors every 10 s.

Disk: tones and recordings take about 370 MB per minute of run in the routing's private folder,
removed when the routing ends. A measurement, never a pass/fail test; the exit status is 0
unless a routing could not run.
Needs PipeWire, WirePlumber, their tools, tmux and numpy for the system's python3.
"""
from __future__ import annotations

import json
import math
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import tone_check  # noqa: E402  (first: without numpy here it runs the bench again where it is)
import routes  # noqa: E402
from routes import e2e  # noqa: E402
from storm import Storm  # noqa: E402

WARM_UP = 5.0  # after the last player linked, before measuring
SAMPLE_EVERY = 10.0
# What the driver counts as cycles of its own lost, in `tavrin-driverctl state`.
OWN_LOSSES = ("withoutBlock", "withoutBuffer", "sourceNotStarted", "blocksPassedOver")


def cycle_counts(stage: routes.Stage) -> dict[int, dict[str, int]]:
    """Each channel's cycle counts as the routing's driver says them; none without a driver."""
    if stage.driver is None:
        return {}
    return {c["channel"]: c["cycles"] for c in json.loads(stage.ctl("state"))["channels"]}


@dataclass
class Result:
    routing: str
    ok: bool = True
    problem: str = ""
    cpu_routing: float = 0.0
    cpu_pipewire: float = 0.0
    cpu_manager: float = 0.0
    cpu_clients: float = 0.0
    cpu_stolen: float = 0.0
    xruns: int = -1
    quantum: int = 0
    verdicts: list[tone_check.Verdict] = field(default_factory=list)
    recorded_wall: dict[int, float] = field(default_factory=dict)
    judged_from: dict[int, float] = field(default_factory=dict)  # s into each recording
    judged_to: dict[int, float] = field(default_factory=dict)
    memory: list[tuple[float, int, int]] = field(default_factory=list)  # (s, KiB, fds)
    storm: str = ""
    lag: list[tuple[str, float, int]] = field(default_factory=list)  # (when, s, channel)
    # tavrin: each channel's cycle counts over the window, as the driver counted them
    cycles: dict[int, dict[str, int]] = field(default_factory=dict)

    def own_losses(self, channel: int) -> int:
        """The cycles the driver itself lost on the channel (unknown: -1)."""
        counted = self.cycles.get(channel)
        return -1 if counted is None else sum(counted[k] for k in OWN_LOSSES)


class Soak:
    def __init__(self, bin_dir: Path, routing: str, seconds: float, quantum: int | None,
                 stormed: list[int], storm: bool, idle: float,
                 storm_rates: dict[str, float], storm_elsewhere: bool = False):
        self.bin_dir, self.routing, self.seconds = bin_dir, routing, seconds
        self.quantum, self.stormed, self.storm_on = quantum, stormed, storm
        self.idle, self.storm_rates = idle, storm_rates
        self.storm_elsewhere = storm_elsewhere

    def _storm_socket(self, stage: routes.Stage) -> Path:
        """Where the storm goes: the driver of the routing, else a simulated one of its own."""
        assert stage.tmp is not None
        if stage.driver is not None and not self.storm_elsewhere:
            return stage.tmp / "hal.sock"
        socket = stage.tmp / "simulated.sock"
        stage.spawn("simulated-driverd", [str(self.bin_dir / "tavrin-driverd"), "--simulated",
                                          "--socket", str(socket),
                                          "--state", str(stage.tmp / "simulated.json")])
        ctl = [str(self.bin_dir / "tavrin-driverctl"), "--socket", str(socket), "state"]
        e2e.poll(lambda: subprocess.run(ctl, env=stage.env, capture_output=True,
                                        timeout=10).returncode == 0 or None,
                 "the simulated driver to answer", timeout=20)
        return socket

    def run(self) -> Result:
        result = Result(self.routing)
        with routes.Stage(self.bin_dir, self.routing, self.quantum) as stage:
            assert stage.tmp is not None
            recorders, players = {}, []
            storm = None
            try:
                for c in stage.channels:
                    out = open(stage.tmp / f"rec{c.number}.f32", "wb")
                    with out:
                        recorders[c.number] = (stage.spawn(f"record{c.number}", [
                            "pw-record", *c.record_args(), "--format", "f32", "--rate",
                            str(tone_check.RATE), "--channels", "1", "-"], stdout=out),
                            time.monotonic())
                e2e.poll(stage.recorders_linked, "the recorders' links", timeout=30)
                # The recorders first hear idle channels: each must be handed silence.
                self._lag(stage, result, recorders, "linked")
                time.sleep(self.idle)
                self._lag(stage, result, recorders, "idle")
                for c in stage.channels:
                    tone = tone_check.write_tone(stage.tmp / f"tone{c.number}.wav", c.number,
                                                 self.seconds + WARM_UP + 60)
                    players.append(stage.spawn(f"play{c.number}",
                                               ["pw-play", "--target", c.play, str(tone)]))
                e2e.poll(stage.players_linked, "the players' links", timeout=30)
                time.sleep(WARM_UP)
                screen_before = stage.profiler_snapshot()

                routers = [p.pid for p in stage.routers]
                clients = [p.pid for _n, p in stage.processes
                           if p in players or any(p is r for r, _t in recorders.values())]
                watched = [p for p, _t in recorders.values()] + players + stage.routers
                if self.storm_on:
                    storm = Storm(self.bin_dir / "tavrin-driverctl", self._storm_socket(stage),
                                  stage.env, self.stormed, **self.storm_rates)
                started = time.monotonic()
                result.judged_from = {n: started - began for n, (_r, began) in recorders.items()}

                def ticks() -> tuple[int, ...]:
                    """Routing, PipeWire, WirePlumber, clients, and what the host took."""
                    return (routes.cpu_ticks(routers), routes.cpu_ticks([stage.daemon_pid]),
                            routes.cpu_ticks([stage.manager_pid]), routes.cpu_ticks(clients),
                            routes.stolen_ticks())

                before = ticks()
                counted_before = cycle_counts(stage)
                if storm is not None:
                    storm.start()
                self._sample(stage, result, started)
                self._lag(stage, result, recorders, "0")
                end = started + self.seconds
                while time.monotonic() < end:
                    alive = routes.wait_until(min(end, time.monotonic() + SAMPLE_EVERY), watched)
                    if not alive:
                        gone = [n for n, p in stage.processes if p in watched and p.poll()
                                is not None]
                        result.ok, result.problem = False, f"ended early: {', '.join(gone)}"
                        break
                    self._sample(stage, result, started)
                    self._lag(stage, result, recorders, f"{time.monotonic() - started:.0f}")
                wall = time.monotonic() - started
                result.judged_to = {n: started + wall - began
                                    for n, (_r, began) in recorders.items()}
                after = ticks()
                counted_after = cycle_counts(stage)
                result.cycles = {n: {k: v - counted_before[n][k] for k, v in kinds.items()}
                                 for n, kinds in counted_after.items()}
                screen = stage.profiler_snapshot()
                result.xruns = routes.xruns(screen_before, screen)
                result.quantum = routes.quantum(screen) or routes.quantum(screen_before)
                if storm is not None:
                    storm.stop()
                    result.storm = storm.summary()
                    storm = None
                    self._sample(stage, result, started)
                result.cpu_routing, result.cpu_pipewire, result.cpu_manager, \
                    result.cpu_clients, result.cpu_stolen = (routes.percent(a - b, wall)
                                          for a, b in zip(after, before))
            finally:
                if storm is not None:
                    storm.stop()
                for number, (recorder, began) in recorders.items():
                    result.recorded_wall[number] = time.monotonic() - began
                    e2e.end_process(recorder, signal.SIGINT)
                for player in players:
                    e2e.stop_process(player)
            result.verdicts = [tone_check.judge(c.number, stage.tmp / f"rec{c.number}.f32",
                                                result.judged_from.get(c.number, 0.0),
                                                result.judged_to.get(c.number, math.inf))
                               for c in stage.channels]
        return result

    def _lag(self, stage: routes.Stage, result: Result, recorders: dict, label: str) -> None:
        """How far each recorder's audio trails its wall time now (the worst channel): where in
        the run a recorder was handed nothing."""
        assert stage.tmp is not None
        now, worst = time.monotonic(), (0.0, 0)
        for number, (_recorder, began) in recorders.items():
            path = stage.tmp / f"rec{number}.f32"
            written = path.stat().st_size / 4 / tone_check.RATE if path.exists() else 0.0
            worst = max(worst, (now - began - written, number))
        result.lag.append((label, worst[0], worst[1]))

    def _sample(self, stage: routes.Stage, result: Result, started: float) -> None:
        driver = stage.driver
        if driver is None or driver.poll() is not None:
            return
        try:
            result.memory.append((time.monotonic() - started, routes.rss_kib(driver.pid),
                                  routes.descriptors(driver.pid)))
        except OSError:
            pass


# ----------------------------------------------------------------------------- report


def report(results: list[Result], seconds: float, stormed: list[int], quantum,
           idle: float, storm_elsewhere: bool) -> None:
    print(f"\n{routes.CHANNELS} channels, {seconds:.0f} s each, quantum "
          f"{quantum or 'default'}; stormed (gain/mute, not judged): "
          f"{','.join(map(str, stormed))}"
          + ("; every storm went to a simulated driver" if storm_elsewhere else ""))
    print(f"{'routing':>9} {'gaps':>5} {'own':>4} {'jumps':>6} {'lost s':>7} {'idle s':>7} {'xruns':>6} "
          f"{'quantum':>8} {'route CPU':>10} {'PipeWire':>9} {'total':>7} {'WirePl.':>8} "
          f"{'clients':>8} {'stolen':>7}")
    for r in results:
        if not r.verdicts:
            print(f"{r.routing:>9}  did not run: {r.problem}")
            continue
        judged = [v for v in r.verdicts if v.channel not in stormed]
        lost = max((r.recorded_wall.get(v.channel, 0) - v.seconds for v in r.verdicts),
                   default=0)
        heard_idle = min((v.lead for v in r.verdicts), default=0)
        own = sum(r.own_losses(v.channel) for v in judged) if r.cycles else "—"
        print(f"{r.routing:>9} {sum(v.gaps for v in judged):>5} {own:>4} "
              f"{sum(v.jumps for v in judged):>6} {lost:>7.2f} {heard_idle:>7.2f} {r.xruns:>6} "
              f"{r.quantum or '?':>8} "
              f"{r.cpu_routing:>9.1f}% {r.cpu_pipewire:>8.1f}% "
              f"{r.cpu_routing + r.cpu_pipewire:>6.1f}% {r.cpu_manager:>7.1f}% "
              f"{r.cpu_clients:>7.1f}% {r.cpu_stolen:>6.1f}%"
              + ("" if r.ok else f"  ({r.problem})"))
    print("  gaps, jumps: over the judged channels after the warm-up; own: of the cycles over the "
          "window, those the driver lost itself (its own count);\n  lost s: the most a "
          "recorder's wall time exceeds the audio it wrote;\n  idle s: the least silence a "
          f"recorder wrote before its tone, after {idle:.0f} s on an idle channel; CPU: % of "
          "one core; clients: the 32 players and recorders;\n  stolen: what the host of this "
          "virtual machine took from its cores meanwhile;\n  xruns: the running driver's "
          "over the measured window (-1: pw-top did not show them)")
    for r in results:
        if not r.verdicts:
            continue
        print(f"\n{r.routing}: per channel (gaps[longest] jumps, recorded s, tone starts at s, "
              f"amplitude, Hz, gaps while starting, lost s"
              + ("; the driver's cycles run and lost" if r.cycles else "") + "); judged from "
              f"{min(r.judged_from.values(), default=0):.1f} to "
              f"{max(r.judged_to.values(), default=0):.1f} s into each recording")
        for v in r.verdicts:
            mark = "*" if v.channel in stormed else " "
            tone = "" if v.right_tone else "  WRONG TONE"
            longest = f"[{max(v.gap_samples)}]" if v.gap_samples else ""
            print(f"  {mark}{v.channel:>2}: {v.gaps:>3}{longest:<8} {v.jumps:>4}  "
                  f"{v.seconds:>7.2f} {v.lead:>6.2f}  {v.amplitude:.3f}  {v.hz:>6.1f} {v.early_gaps:>3} "
                  f"{r.recorded_wall.get(v.channel, 0) - v.seconds:>5.2f}{tone}"
                  + (f" run {r.cycles[v.channel]['run']} lost {r.own_losses(v.channel)}"
                     if v.channel in r.cycles else "")
                  + (" gaps at " + " ".join(f"{t:.1f}" for t in v.gap_at[:20]) if v.gap_at else "")
                  + (" jumps at " + " ".join(f"{t:.2f}" for t in v.jump_at) if v.jump_at else ""))
        if r.lag:
            print("  recorders' audio behind their wall time, worst channel (s, at the end of "
                  "the idle time and every 10 s of the run): " +
                  " ".join(f"{w}:{lag:.2f}(ch{c})" for w, lag, c in r.lag))
        if r.storm:
            print(f"  storm: {r.storm}")
        if r.memory:
            rss = [m[1] for m in r.memory]
            fds = [m[2] for m in r.memory]
            print("  driver RSS MiB / fds every 10 s: " +
                  " ".join(f"{m[1] / 1024:.1f}/{m[2]}" for m in r.memory))
            print(f"  RSS first {rss[0] / 1024:.1f} last {rss[-1] / 1024:.1f} max "
                  f"{max(rss) / 1024:.1f} MiB; fds first {fds[0]} last {fds[-1]} max {max(fds)}")


def main() -> int:
    parser = routes.arguments(__doc__.split("\n")[1], seconds=300.0)
    parser.add_argument("--stormed", default="4,8,12,16")
    parser.add_argument("--no-storm", action="store_true")
    parser.add_argument("--storm", default="gains=50,mutes=4,renames=2,levels=100",
                        help="calls per second of each kind (0 leaves a kind out)")
    parser.add_argument("--idle", type=float, default=10.0,
                        help="seconds the recorders run on idle channels before the players")
    parser.add_argument("--storm-elsewhere", action="store_true",
                        help="every routing's storm goes to a simulated driver outside the graph")
    args = parser.parse_args()
    routings = routes.chosen(args.routing)
    stormed = [] if args.no_storm else [int(c) for c in args.stormed.split(",") if c.strip()]
    if not 1 <= args.seconds <= 3600:
        parser.error("--seconds is 1..3600")
    try:
        rates = dict.fromkeys(("gains", "mutes", "renames", "levels"), 0.0)
        rates.update({k.strip(): float(v)
                      for k, v in (p.split("=") for p in args.storm.split(","))})
    except ValueError:
        parser.error("--storm is KIND=RATE,... with gains, mutes, renames, levels")
    if len(rates) != 4:
        parser.error("--storm kinds are gains, mutes, renames, levels")
    routes.raise_on_termination()
    bin_dir = args.build_dir.resolve() / "bin"
    results = []
    for routing in routings:
        print(f"{routing}: {args.seconds:.0f} s ...", flush=True)
        try:
            results.append(Soak(bin_dir, routing, args.seconds, args.quantum, stormed,
                                not args.no_storm, args.idle, rates,
                                args.storm_elsewhere).run())
        except (e2e.Failure, OSError, subprocess.SubprocessError) as error:
            results.append(Result(routing, ok=False, problem=str(error)[:300]))
    report(results, args.seconds, stormed, args.quantum, args.idle, args.storm_elsewhere)
    return 0 if all(r.verdicts for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
