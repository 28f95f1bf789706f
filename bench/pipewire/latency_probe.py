#!/usr/bin/env python3
"""How late an impulse comes out of a channel, through Tavrin, a null sink read through its
monitor, and pw-loopback side by side, with one client and with two.

usage: bench/pipewire/latency_probe.py BUILD_DIR [--seconds N] [--routing tavrin,nullsink,loopback]
                                       [--quantum Q]

For each routing, on a private PipeWire session of its own (see routes.py), channel 1 is probed
by jack_probe.py under pw-jack (N seconds, 5 by default, an impulse every half second):
  one client   one JACK client plays into the channel's sink and records its source (or the
               sink's monitor), as a DAW or a round-trip meter does. A client whose process calls
               stop while so linked is reported "frozen"; one that does not answer in time too.
  two clients  a player and a recorder, as two programs.
  jack_iodelay the round-trip meter of JACK's examples on the same one-client loop (its
               "total roundtrip latency"; it prints from a thread of its own, so a frozen
               loop shows as its "Signal below threshold...").
Printed: the frames from impulse out to impulse in (median, range, count), the latency JACK
reports on the probe's ports, the graph's buffer size, and the Latency and ProcessLatency params
that pw-dump shows on the channel's nodes and ports. A measurement, never a pass/fail test.
"""
from __future__ import annotations

import json
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import routes  # noqa: E402
from routes import e2e, pwsession  # noqa: E402

# The probe client is shared with the tests that prove the one-client loop.
PROBE = Path(__file__).resolve().parents[2] / "tests" / "pipewire" / "jack_probe.py"
ORDER = ("tavrin", "nullsink", "loopback")
MODES = {"one": "1 client", "two": "2 clients", "iodelay": "jack_iodelay"}


def ports(stage: routes.Stage, flag: str) -> list[str]:
    """PipeWire's port names ("node:port") of one direction: -o outputs, -i inputs."""
    return [line.strip() for line in stage.tool("pw-link", flag).splitlines() if line.strip()]


def route_ports(stage: routes.Stage) -> tuple[str, str]:
    """The first (front-left) playback port of channel 1's sink and the port its audio comes
    back out of: the source's capture port, or the sink's monitor port."""
    c = stage.channels[0]
    inputs = [p for p in ports(stage, "-i") if p.startswith(c.play + ":")]
    outputs = [p for p in ports(stage, "-o") if p.startswith(c.record + ":") and
               (p.split(":", 1)[1].startswith("monitor_") == c.monitor)]
    if not inputs or not outputs:
        raise e2e.Failure(f"no ports of {c.play} / {c.record}: {inputs} {outputs}")
    return sorted(inputs)[0], sorted(outputs)[0]


def latency_params(stage: routes.Stage) -> list[str]:
    """Latency and ProcessLatency params of channel 1's nodes and their ports, one line each."""
    assert stage.pw is not None
    c = stage.channels[0]
    dump = stage.pw.dump()
    names = {o["id"]: (o.get("info") or {}).get("props", {}).get("node.name")
             for o in dump if o.get("type", "").endswith(":Node")}
    found: dict[str, list[str]] = {}
    for o in dump:
        kind, info = o.get("type", ""), o.get("info") or {}
        props, params = info.get("props") or {}, info.get("params") or {}
        if kind.endswith(":Node") and props.get("node.name") in (c.play, c.record):
            owner = props["node.name"]
        elif kind.endswith(":Port") and names.get(props.get("node.id")) in (c.play, c.record):
            owner = f"{names[props['node.id']]}:{props.get('port.name')}"
        else:
            continue
        for key in ("ProcessLatency", "Latency"):
            for value in params.get(key) or []:
                direction = value.get("direction", "")
                shown = {k: v for k, v in value.items() if k != "direction" and v not in (0, 0.0)}
                found.setdefault(owner, []).append(
                    f"{key}{' ' + direction if direction else ''} "
                    f"{json.dumps(shown) if shown else '0'}")
    return [f"    {owner:<28} {', '.join(values)}" for owner, values in sorted(found.items())]


def probe(stage: routes.Stage, mode: str, seconds: float) -> dict:
    play_port, record_port = route_ports(stage)
    client = stage.spawn(f"probe-{mode}", ["pw-jack", sys.executable, str(PROBE), mode,
                                           str(seconds)],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        ready = pwsession.read_json_line(client, 20)
        if ready is None or "ready" not in ready:
            return {"problem": "the probe did not start: " + stage.log(f"probe-{mode}")[-300:]}
        out, inp = ready["ready"]["out"], ready["ready"]["in"]
        # Only the probe's own links: none the session manager may have made.
        for port in (out, inp):
            subprocess.run(["pw-link", "-d", port], env=stage.env, capture_output=True,
                           timeout=10)
        stage.tool("pw-link", out, play_port)
        stage.tool("pw-link", record_port, inp)
        assert client.stdin is not None
        client.stdin.write(b"go\n")
        client.stdin.flush()
        result = pwsession.read_json_line(client, seconds + 15)
        params = latency_params(stage)
        if result is None:
            return {"frozen": {"cycles": None}, "params": params}
        result["params"] = params
        return result
    finally:
        e2e.stop_process(client, grace=2)


def iodelay(stage: routes.Stage, seconds: float) -> dict:
    """jack_iodelay, a real one-client round-trip meter, on the same loop as the probe."""
    assert stage.tmp is not None
    play_port, record_port = route_ports(stage)
    output = stage.tmp / "iodelay.out"
    with open(output, "wb") as out:
        meter = stage.spawn("iodelay", ["pw-jack", "stdbuf", "-oL", "jack_iodelay"], stdout=out)
    try:
        e2e.poll(lambda: "jack_delay:out" in ports(stage, "-o"), "jack_iodelay's ports",
                 timeout=20)
        for port in ("jack_delay:out", "jack_delay:in"):
            subprocess.run(["pw-link", "-d", port], env=stage.env, capture_output=True,
                           timeout=10)
        stage.tool("pw-link", "jack_delay:out", play_port)
        stage.tool("pw-link", record_port, "jack_delay:in")
        linked_at = output.stat().st_size
        time.sleep(seconds)
        text = output.read_bytes()[linked_at:].decode(errors="replace")
        params = latency_params(stage)
    finally:
        e2e.stop_process(meter, grace=2)
    found = [float(m) for m in re.findall(r"([0-9.]+) frames\s+[0-9.]+ ms total roundtrip", text)]
    if found:
        return {"latencies": found, "jack_iodelay": True, "params": params}
    if not text.strip():
        return {"frozen": {"cycles": None, "silent": True}, "params": params}
    # It prints from its own thread, so it goes on printing when its process calls stop.
    return {"nothing": text.strip().splitlines()[-1][:120], "params": params}


def describe(routing: str, mode: str, result: dict) -> str:
    head = f"{routing:>9} {MODES[mode]:>12}  "
    if "nothing" in result:
        return head + f"no round trip: it says \"{result['nothing']}\""
    if "problem" in result:
        return head + "failed: " + result["problem"]
    if "frozen" in result:
        cycles = result["frozen"].get("cycles")
        if result["frozen"].get("silent"):
            return head + "frozen (no output while linked)"
        return head + "frozen" + ("" if cycles is None else
                                  f" (process calls stopped after {cycles} cycles)")
    found = result.get("latencies") or []
    if result.get("jack_iodelay"):
        return head + (f"{statistics.median(found):>6.0f} frames round trip (min {min(found):.0f}, "
                       f"max {max(found):.0f}, n {len(found)})")
    jack_range = (f"JACK capture {result['capture_latency']} playback "
                  f"{result['playback_latency']}")
    if not found:
        return head + f"no impulse came back ({result.get('cycles')} cycles); " + jack_range
    return (head + f"{statistics.median(found):>6.0f} frames (min {min(found)}, max "
            f"{max(found)}, n {len(found)}), buffer {result.get('buffer')}; {jack_range}")


def main() -> int:
    parser = routes.arguments(__doc__.split("\n")[1], seconds=5.0, order=ORDER)
    args = parser.parse_args()
    routings = routes.chosen(args.routing)
    if not 1 <= args.seconds <= 120:
        parser.error("--seconds is 1..120")
    routes.raise_on_termination()
    bin_dir = args.build_dir.resolve() / "bin"
    lines, params = [], {}
    for routing in routings:
        try:
            with routes.Stage(bin_dir, routing, args.quantum, count=1) as stage:
                for mode in MODES:
                    print(f"{routing}, {MODES[mode]} ...", flush=True)
                    result = (iodelay(stage, args.seconds) if mode == "iodelay" else
                              probe(stage, mode, args.seconds))
                    lines.append(describe(routing, mode, result))
                    params[(routing, mode)] = result.get("params", [])
        except (e2e.Failure, OSError, subprocess.SubprocessError) as error:
            lines.append(f"{routing:>9}  did not run: {str(error)[:300]}")
    print(f"\nchannel 1, impulse out to impulse in (graph frames), quantum "
          f"{args.quantum or 'default'}")
    for line in lines:
        print(line)
    print("\nLatency params on the channel's nodes and ports while linked (zero fields left out):")
    previous = None
    for (routing, mode), shown in params.items():
        if (routing, shown) == previous:
            print(f"  {routing}, {MODES[mode]}: the same")
            continue
        previous = (routing, shown)
        print(f"  {routing}, {MODES[mode]}:")
        for line in shown or ["    (none)"]:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
