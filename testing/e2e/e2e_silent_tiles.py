#!/usr/bin/env python3
"""The program ends in order while its map tiles wait: the real brannoc
under Xvfb, driven through the accessibility bus, its street map's tiles
asked of a server on 127.0.0.1 that takes every request and never answers.

The HPR page's map is opened; once its tile requests hold both places the
program gives one host (the rest waiting for a place behind them), SIGTERM
must end the program with 0, after its shut-down, and the sanitizers must
report nothing: no tile load left waiting keeps its memory past the end.
"""

import argparse
import os
import sys

# The shift's helpers, imported without leaving compiled files in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_restart import Restart, SilentServer  # noqa: E402
from e2e_shift import Failure, log, run_scenario, wait_for  # noqa: E402

# Where the street map's tiles lie below the host the settings name.
STREET_TILES = "/storage/v1/object/public/streetmap/"


class SilentTiles(Restart):
    def __init__(self, args):
        super().__init__(args)
        self.silence = SilentServer(0, "silent")
        self.port = self.silence.port
        log("street-map tiles from 127.0.0.1:%d, which never answers" % self.port)

    def stop_while_tiles_wait(self):
        self.start_program()
        self.go("HPR")
        self.ui.click(self.ui.wait("page tab", "Map", what="the HPR page's Map tab", timeout=30))
        wait_for(lambda: self.silence.waiting_count(STREET_TILES) >= 2,
                 "the HPR page's map has not two tile requests waiting on the silent server", 60)
        self.shot("tiles-waiting")
        self.stop_program()
        if "shut-down: done" not in self.program_log():
            raise Failure("SIGTERM while tiles waited did not end in order (brannoc-%d.log)" % self.runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--brannoc", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    def play(run):
        run.start_display()
        run.start_bus()
        run.stop_while_tiles_wait()

    def end(run):
        run.peers.stop_all()
        run.silence.stop()

    return run_scenario(args, SilentTiles, play, end)


if __name__ == "__main__":
    sys.exit(main())
