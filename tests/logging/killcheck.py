"""A log whose writer is killed with SIGKILL mid-recording reads cleanly with python-can,
and holds every frame that the logger had reported written, in order: a candump log, and
a BLF file, whose header then still says nothing of its end.

usage: killcheck.py TRACELOGCHILD WORKDIR
"""
import os
import signal
import subprocess
import sys

try:
    import can
except ImportError:
    print("skipped: python-can is not installed")
    sys.exit(77)

child_program, workdir = sys.argv[1], sys.argv[2]


def check(name):
    path = os.path.join(workdir, name)
    if os.path.exists(path):
        os.remove(path)
    child = subprocess.Popen([child_program, path], stdout=subprocess.PIPE, text=True)
    reported = 0
    for line in child.stdout:
        reported = int(line)
        if reported >= 20000:
            break
    os.kill(child.pid, signal.SIGKILL)
    child.wait()
    if reported < 20000:
        sys.exit(f"{name}: the logger child ended early ({child.returncode}) after {reported} frames")

    if name.endswith(".log"):
        with open(path, "rb") as f:
            if not f.read().endswith(b"\n"):
                sys.exit(f"{name}: the killed log ends inside a line")
    frames = list(can.LogReader(path))
    if len(frames) < reported:
        sys.exit(f"{name}: python-can read {len(frames)} frames, the logger had written {reported}")
    for number, message in enumerate(frames):
        expected = number.to_bytes(4, "big")
        if message.arbitration_id != number % 0x800 or bytes(message.data) != expected:
            sys.exit(f"{name}: frame {number} reads as {message}")
        if str(message.channel) not in (f"can{number % 2}", str(number % 2 + 1), str(number % 2)):
            sys.exit(f"{name}: frame {number} on channel {message.channel}")
        if abs(message.timestamp - (1700000000 + number * 10e-6)) > 1e-6:
            sys.exit(f"{name}: frame {number} at {message.timestamp!r}")
    print(f"{name}: killed after {reported} frames written; python-can read {len(frames)} frames")


check("killed.log")
check("killed.blf")
