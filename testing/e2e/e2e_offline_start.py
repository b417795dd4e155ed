#!/usr/bin/env python3
"""A start without network, end to end with the real program: what waits
unsent goes out by itself once the backend can be reached again.

The program reaches the fake backend through a relay of this runner on a
port of its own, which can take the network away: it drops every relayed
connection and lets no new one open (as with a network that drops every
packet), and gives it back. The machine is paired and synced with the
network there; then, without it, one marking is printed, and the program
is stopped (SIGTERM) with the marking unsent and a machine event put into
its outbox. It starts again without network: the session comes from the
local cache and the start's sync fails. Then the network comes back, and
with no action of the operator every unsent row must reach the backend
within SENT_WITHIN seconds. The log of the start without network holds no
uncaught asynchronous error, and the sanitizers report nothing.
"""

import argparse
import json
import os
import socket
import sqlite3
import sys
import threading
import time

# The shift's helpers, imported without leaving compiled files in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_restart import SilentServer, add_event  # noqa: E402
from e2e_shift import Failure, Shift, log, read_file, run_scenario, wait_for  # noqa: E402

# How long after the network comes back every unsent row may take to reach
# the backend.
SENT_WITHIN = 30
EVENT_ID = "event-made-offline"


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Relay:
    """Relays the connections to `port` of 127.0.0.1 to the fake backend's
    port while the network is there; without it, every relayed connection is
    dropped and the port takes no new one (SilentServer "unreachable")."""

    def __init__(self, target):
        self.target = target
        self.port = free_port()
        self.lock = threading.Lock()
        self.sockets = []
        self.listener = None
        self.silence = None
        self.connect()

    def connect(self):
        """The network is there."""
        if self.silence:
            self.silence.stop()
            self.silence = None
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", self.port))
        self.listener.listen(64)
        threading.Thread(target=self._accept, args=(self.listener,), daemon=True).start()

    def close_listener(self):
        listener, self.listener = self.listener, None
        # Wakes the accepting thread: its accept() holds the port otherwise.
        try:
            listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        listener.close()

    def disconnect(self):
        """The network is gone."""
        self.close_listener()
        with self.lock:
            held, self.sockets = self.sockets, []
        for each in held:
            try:
                each.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            each.close()
        self.silence = SilentServer(self.port, "unreachable")

    def _accept(self, listener):
        while True:
            try:
                incoming, _ = listener.accept()
            except OSError:
                return
            try:
                outgoing = socket.create_connection(("127.0.0.1", self.target), timeout=5)
                outgoing.settimeout(None)
            except OSError:
                incoming.close()
                continue
            with self.lock:
                if self.listener is not listener:
                    incoming.close()
                    outgoing.close()
                    return
                self.sockets += [incoming, outgoing]
            threading.Thread(target=self._pump, args=(incoming, outgoing), daemon=True).start()
            threading.Thread(target=self._pump, args=(outgoing, incoming), daemon=True).start()

    def _pump(self, source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        for each in (source, sink):
            try:
                each.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def stop(self):
        if self.listener:
            self.close_listener()
        if self.silence:
            self.silence.stop()


class OfflineStart(Shift):
    def __init__(self, args):
        super().__init__(args)
        self.relay = None

    def start_relay(self):
        """The program's backend address is the relay's."""
        self.relay = Relay(self.port)
        self.backend_url, self.port = "http://127.0.0.1:%d" % self.relay.port, self.relay.port
        log("the program reaches the backend through port %d" % self.port)

    def program_log(self):
        return read_file(os.path.join(self.out, "brannoc-%d.log" % self.runs))

    def unsent(self):
        rows = self.unsent_rows()
        return None if rows is None else {table: count for table, count in rows.items() if count}

    def local_marking_ids(self):
        db = sqlite3.connect("file:%s?mode=ro" % self.database(), uri=True, timeout=5)
        try:
            return [row[0] for row in db.execute("SELECT id FROM harvest_object_unique_printer_mark")]
        finally:
            db.close()

    def work_offline(self):
        """Without network: a print, then the program stops with its marking
        unsent, and a machine event waits in its outbox."""
        self.relay.disconnect()
        log("the network is gone")
        self.go("Quorvane")
        self.print_one()
        self.shot("printed-offline")
        self.stop_program()
        add_event(self.database(), EVENT_ID)
        waiting = self.unsent()
        if not waiting or "harvest_object_unique_printer_mark" not in waiting or "machine_event_outbox" not in waiting:
            raise Failure("the work made without network is not waiting unsent: %s" % waiting)
        log("waiting unsent: %s" % waiting)

    def start_offline_then_connect(self):
        self.start_program()
        wait_for(lambda: "HarvestSync: failed" in self.program_log(),
                 "the start without network did not end its sync as failed", 90)
        self.shot("started-offline")
        if not self.unsent():
            raise Failure("the rows went out while there was no network")
        self.relay.connect()
        back = time.monotonic()
        log("the network is back")
        try:
            wait_for(lambda: self.unsent() == {}, "rows still unsent", SENT_WITHIN)
        except Failure:
            raise Failure("%d s after the network came back, rows are still unsent: %s"
                          % (SENT_WITHIN, self.unsent()))
        log("every unsent row went out %.1f s after the network came back" % (time.monotonic() - back))
        self.shot("sent")

    def check_backend(self, markings):
        with open(self.backend_dump) as f:
            requests = json.load(f)["requests"]
        sent = {request["body"]["p_id"] for request in requests
                if request["path"] == "/rest/v1/rpc/create_printer_marking"}
        missing = [marking for marking in markings if marking not in sent]
        if missing:
            raise Failure("the backend has no marking %s" % ", ".join(missing))
        if not any(request["path"] == "/rest/v1/machine_event" and EVENT_ID in json.dumps(request["body"])
                   for request in requests):
            raise Failure("the backend has no machine event %s" % EVENT_ID)
        log("the backend holds the %d marking(s) and the machine event" % len(markings))

    def run(self):
        self.prepare()
        self.start_display()
        self.start_bus()
        self.start_backend()
        self.start_relay()
        self.start_module()
        self.start_gps()
        self.start_program()
        for step in (self.step_connect_printer, self.step_pair, self.step_first_sync, self.step_choose_object):
            step()
        self.work_offline()
        markings = self.local_marking_ids()
        self.start_offline_then_connect()
        offline_log = self.program_log()
        self.stop_program()
        uncaught = [line for line in offline_log.splitlines() if "Uncaught asynchronous error" in line]
        if uncaught:
            raise Failure("the start without network logged an uncaught asynchronous error: %s" % uncaught[0].strip())
        self.backend.stdin.close()
        self.backend.wait(timeout=30)
        self.check_backend(markings)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--brannoc", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--serial-library", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    def end(run):
        run.stop()
        if run.relay:
            run.relay.stop()

    return run_scenario(args, OfflineStart, lambda run: run.run(), end)


if __name__ == "__main__":
    sys.exit(main())
