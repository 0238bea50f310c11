# SPDX-License-Identifier: GPL-3.0-or-later
"""Waiting on conditions, for the tests written in Python that drive the real
program (accessibility/tree.py, desktops/x11.py)."""
import time

DEADLINE = 20.0  # seconds any one condition may take


class Failure(Exception):
    pass


def wait_for(what, probe, seen=lambda: "", deadline=DEADLINE):
    """Polls probe() until it returns something other than None; seen() tells
    what there was instead when it never does."""
    end = time.monotonic() + deadline
    while True:
        result = probe()
        if result is not None:
            return result
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}{seen()}")
        time.sleep(0.05)
