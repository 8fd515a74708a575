#!/usr/bin/env python3
"""The workbench's trace files against other readers and writers: python-can and can-utils.

Run by CTest: peercheck.py TRACEPEER LOG2ASC ASC2LOG DATA_DIR. Exits 77 (skipped) when
python-can or a can-utils program is missing.
"""

import json
import os
import subprocess
import sys
import tempfile

SKIP = 77


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


try:
    import can
except ImportError:
    skip("python-can is not installed (package python3-can)")

TRACEPEER, LOG2ASC, ASC2LOG, DATA = sys.argv[1:5]
for program in (LOG2ASC, ASC2LOG):
    if not os.path.isfile(program):
        skip("can-utils program not found: " + program + " (package can-utils)")

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{' '.join(args)} ended with {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def ours(path):
    """The frames that the workbench reads from path."""
    result = json.loads(run([TRACEPEER, "read", path]))
    if result["error"]:
        fail(f"{path}: {result['error']}")
    return result["frames"], result["skipped"]


def channel_number(channel):
    if isinstance(channel, str):
        return int(channel[-1])
    return channel


def theirs(messages):
    """python-can's messages in the workbench's shape."""
    frames = []
    for m in messages:
        if m.is_error_frame:
            continue
        frames.append({
            "id": m.arbitration_id,
            "extended": m.is_extended_id,
            "remote": m.is_remote_frame,
            "fd": m.is_fd,
            "brs": m.bitrate_switch,
            "length": m.dlc,
            "data": bytes(m.data or b"").hex() if not m.is_remote_frame else "",
            "channel": channel_number(m.channel),
            "sent": not m.is_rx,
            "timeUs": round(m.timestamp * 1e6),
        })
    return frames


def relative(frames):
    """Times from the first frame on: for tools that put their own start in the header."""
    if not frames:
        return frames
    start = frames[0]["timeUs"]
    return [dict(f, timeUs=f["timeUs"] - start) for f in frames]


def compare(name, expected, actual, keys=None):
    if len(expected) != len(actual):
        fail(f"{name}: {len(actual)} frames, expected {len(expected)}")
    for index, (e, a) in enumerate(zip(expected, actual)):
        for key in keys or e.keys():
            if e[key] != a[key]:
                fail(f"{name}: frame {index} {key} is {a[key]!r}, expected {e[key]!r} ({e})")
                break
    print(f"{name}: {len(actual)} frames compared")


def asc_reading(frames):
    """python-can reads a CAN FD line without data as a remote frame."""
    return [dict(f, remote=True) if f["fd"] and f["length"] == 0 else f for f in frames]


def expected_frames(path):
    with open(path) as file:
        frames = json.load(file)
    for f in frames:
        f["timeUs"] = int(f["timeUs"])
    return frames


with tempfile.TemporaryDirectory() as work:
    run([TRACEPEER, "write", work])
    expected = expected_frames(os.path.join(work, "sample.json"))
    log = os.path.join(work, "sample.log")
    asc = os.path.join(work, "sample.asc")

    # python-can reads our files frame for frame, times to the microsecond.
    compare("python-can reads our .log", expected, theirs(can.LogReader(log)))
    compare("python-can reads our .asc", asc_reading(expected),
            theirs(can.ASCReader(asc, relative_timestamp=False)))
    compare("python-can reads our .blf", expected, theirs(can.BLFReader(os.path.join(work, "sample.blf"))))
    repeats, repeat_us = 100, 10000000  # as in tracepeer.cpp
    compare("python-can reads our BLF of several containers",
            [dict(f, timeUs=f["timeUs"] + r * repeat_us) for r in range(repeats) for f in expected],
            theirs(can.BLFReader(os.path.join(work, "long.blf"))))
    # And we read our own files back.
    compare("we read our .log", expected, ours(log)[0])
    compare("we read our .asc", expected, ours(asc)[0])

    # can-utils converts them. Both tools start their output at the time they run (asc2log
    # without the locale it needs for the header's date), so times count from the first frame.
    fromlog = os.path.join(work, "fromlog.asc")
    run([LOG2ASC, "-I", log, "-O", fromlog, "can0", "can1"])
    compare("log2asc of our .log, read by python-can", relative(asc_reading(expected)),
            relative(theirs(can.ASCReader(fromlog))))
    compare("log2asc of our .log, read by us", relative(expected), relative(ours(fromlog)[0]))
    fromasc = os.path.join(work, "fromasc.log")
    run([ASC2LOG, "-I", asc, "-O", fromasc])
    compare("asc2log of our .asc, read by python-can", relative(expected), relative(theirs(can.LogReader(fromasc))))
    compare("asc2log of our .asc, read by us", relative(expected), relative(ours(fromasc)[0]))

    # The other way: a candump log that python-can wrote. Its writer drops the length of
    # remote frames.
    written = os.path.join(work, "python.log")
    with can.Logger(written) as logger:
        for f in expected:
            logger.on_message_received(can.Message(
                timestamp=f["timeUs"] / 1e6, arbitration_id=f["id"], is_extended_id=f["extended"],
                is_remote_frame=f["remote"], is_fd=f["fd"], bitrate_switch=f["brs"], is_rx=not f["sent"],
                dlc=f["length"], data=bytes.fromhex(f["data"]) if not f["remote"] else None,
                channel=f"can{f['channel']}"))
    compare("python-can's .log, read by us",
            [dict(f, length=0) if f["remote"] else f for f in expected], ours(written)[0])

    # An ASC file in CANoe's own layout (names, error frames, statistics): python-can and our
    # ASC reader must agree on it, and python-can and our candump reader on the candump log
    # that asc2log makes of it (which leaves out what it cannot convert).
    canoe = os.path.join(DATA, "canoe.asc")
    frames, skipped = ours(canoe)
    compare("CANoe's .asc, read by us and by python-can", theirs(can.ASCReader(canoe, relative_timestamp=False)),
            frames)
    if skipped != 0:
        fail(f"CANoe's .asc: {skipped} lines skipped")
    fromcanoe = os.path.join(work, "fromcanoe.log")
    run([ASC2LOG, "-I", canoe, "-O", fromcanoe])
    frames, skipped = ours(fromcanoe)
    compare("asc2log of CANoe's .asc, read by us and by python-can", theirs(can.LogReader(fromcanoe)), frames)
    if skipped != 0:
        fail(f"asc2log of CANoe's .asc: {skipped} lines skipped")

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("all peers agree")
