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

With --outage server-error the backend is there but not well (as while it
is deployed, or behind a gateway that answers 502/503): the relay answers
every request with HTTP 500 and a service error body instead of relaying.
The program starts without network as above; once its start's sync has
failed the relay answers 500, until the program has tried to send both the
waiting marking and the machine event and got 500 for each; then the
backend is well. Then, in the running program, the relay answers 500 again:
one marking is printed and a machine event joins the outbox (written into
the database as a module's warning would be), and once the marking's upload
has got its 500 the backend is well again. Each time, with no action of the
operator, every unsent row must reach the backend within SENT_WITHIN
seconds of the backend being well.
"""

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
from e2e_shift import Failure, Shift, log, read_file, run_scenario, scenario_parser, wait_for  # noqa: E402

# How long after the network comes back every unsent row may take to reach
# the backend.
SENT_WITHIN = 30
EVENT_ID = "event-made-offline"
EVENT_ID_RUNNING = "event-made-while-the-backend-failed"
MARKING_PATH = "/rest/v1/rpc/create_printer_marking"
EVENT_PATH = "/rest/v1/machine_event"
# What the relay answers every request with while the backend is not well:
# the REST service's error body of an internal error.
SERVER_ERROR_BODY = json.dumps({"code": "XX000", "details": None, "hint": None,
                                "message": "injected server error"}).encode()


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Relay:
    """Relays the connections to `port` of 127.0.0.1 to the fake backend's
    port while the network is there; without it, every relayed connection is
    dropped and the port takes no new one (SilentServer "unreachable"). While
    the backend fails (fail()), every request is answered with HTTP 500 by
    the relay itself, and the requests so answered are kept (`failed`)."""

    def __init__(self, target):
        self.target = target
        self.port = free_port()
        self.lock = threading.Lock()
        self.sockets = []
        self.listener = None
        self.silence = None
        self.failing = False
        self.failed = []  # (method, path) of each request answered with 500
        self.connect()

    def listen(self):
        if self.silence:
            self.silence.stop()
            self.silence = None
        if self.listener:
            return
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", self.port))
        self.listener.listen(64)
        threading.Thread(target=self._accept, args=(self.listener,), daemon=True).start()

    def connect(self):
        """The network is there and the backend well."""
        self.failing = False
        self.listen()

    def fail(self):
        """The network is there, the backend answers 500 to every request:
        the connections relayed so far are dropped (no request is under way
        on them when this is called), new ones are answered by the relay."""
        self.failing = True
        self.drop_relayed()
        self.listen()

    def failed_count(self, path):
        with self.lock:
            return sum(1 for _, each in self.failed if each.startswith(path))

    def drop_relayed(self):
        with self.lock:
            held, self.sockets = self.sockets, []
        for each in held:
            try:
                each.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            each.close()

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
        self.failing = False
        self.close_listener()
        self.drop_relayed()
        self.silence = SilentServer(self.port, "unreachable")

    def _accept(self, listener):
        while True:
            try:
                incoming, _ = listener.accept()
            except OSError:
                return
            if self.failing:
                threading.Thread(target=self._answer_errors, args=(incoming,), daemon=True).start()
                continue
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

    def _answer_errors(self, connection):
        """Answers the connection's request with error_answer() (500 and the
        REST service's error body), and closes it (so no later request meets a well backend
        on a connection of the failing one)."""
        connection.settimeout(30)
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                more = connection.recv(65536)
                if not more:
                    return
                data += more
            head, body = data.split(b"\r\n\r\n", 1)
            lines = head.decode("latin-1").split("\r\n")
            method, path = (lines[0].split(" ") + ["", ""])[:2]
            length = 0
            for line in lines[1:]:
                name, _, value = line.partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value.strip())
            while len(body) < length:
                more = connection.recv(65536)
                if not more:
                    return
                body += more
            with self.lock:
                self.failed.append((method, path))
            status, answer = self.error_answer(path)
            connection.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Type: application/json\r\n"
                               b"Connection: close\r\nContent-Length: %d\r\n\r\n" % len(answer) + answer)
            connection.shutdown(socket.SHUT_WR)
            # Until the program has read the answer and closed its end.
            while connection.recv(65536):
                pass
        except OSError:
            pass
        finally:
            connection.close()

    def error_answer(self, path):
        """The status line and body the relay answers a request to `path`
        with while the backend fails."""
        return b"500 Internal Server Error", SERVER_ERROR_BODY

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
        self.outage = args.outage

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

    def wait_sent(self, since, what):
        """Every unsent row reaches the backend within SENT_WITHIN seconds
        of `since` (monotonic), when `what` happened."""
        try:
            wait_for(lambda: self.unsent() == {}, "rows still unsent", SENT_WITHIN)
        except Failure:
            raise Failure("%d s after %s, rows are still unsent: %s" % (SENT_WITHIN, what, self.unsent()))
        log("every unsent row went out %.1f s after %s" % (time.monotonic() - since, what))

    def fail_until_tried(self, uploads):
        """The backend answers 500 to every request until the program has
        tried each of `uploads` ((what, path) pairs) and got 500 for it."""
        before = {path: self.relay.failed_count(path) for _, path in uploads}
        self.relay.fail()
        log("the backend answers every request with 500")
        for what, path in uploads:
            wait_for(lambda: self.relay.failed_count(path) > before[path],
                     "the program did not try to send the %s while the backend answered 500" % what, 90)
        if not self.unsent():
            raise Failure("the rows went out while the backend answered 500")
        log("the program tried to send %s and got 500" % " and ".join(what for what, _ in uploads))

    def start_offline_then_connect(self):
        self.start_program()
        wait_for(lambda: "HarvestSync: failed" in self.program_log(),
                 "the start without network did not end its sync as failed", 90)
        self.shot("started-offline")
        if not self.unsent():
            raise Failure("the rows went out while there was no network")
        if self.outage == "server-error":
            self.fail_until_tried([("marking", MARKING_PATH), ("machine event", EVENT_PATH)])
            self.shot("server-errors")
        self.relay.connect()
        back = time.monotonic()
        log("the backend is well" if self.outage == "server-error" else "the network is back")
        self.wait_sent(back, "the backend was well again" if self.outage == "server-error"
                       else "the network came back")
        self.shot("sent")

    def work_while_the_backend_fails(self):
        """In the running program, while the backend answers 500: a print,
        and a machine event in the outbox; then the backend is well."""
        self.go("Quorvane")
        before = self.relay.failed_count(MARKING_PATH)
        self.relay.fail()
        log("the backend answers every request with 500")
        add_event(self.database(), EVENT_ID_RUNNING)
        self.print_one()
        wait_for(lambda: self.relay.failed_count(MARKING_PATH) > before,
                 "the program did not try to send the marking printed while the backend answered 500", 90)
        waiting = self.unsent()
        if not waiting or "harvest_object_unique_printer_mark" not in waiting or "machine_event_outbox" not in waiting:
            raise Failure("the work made while the backend answered 500 is not waiting unsent: %s" % waiting)
        log("waiting unsent: %s" % waiting)
        self.shot("printed-while-failing")
        self.relay.connect()
        log("the backend is well")
        self.wait_sent(time.monotonic(), "the backend was well again")
        self.shot("sent-after-failing")

    def check_backend(self, markings, events):
        with open(self.backend_dump) as f:
            requests = json.load(f)["requests"]
        sent = {request["body"]["p_id"] for request in requests if request["path"] == MARKING_PATH}
        missing = [marking for marking in markings if marking not in sent]
        if missing:
            raise Failure("the backend has no marking %s" % ", ".join(missing))
        for event in events:
            if not any(request["path"] == EVENT_PATH and event in json.dumps(request["body"]) for request in requests):
                raise Failure("the backend has no machine event %s" % event)
        log("the backend holds the %d marking(s) and the %d machine event(s)" % (len(markings), len(events)))

    def start_paired(self):
        """The peers, the relay and the program; the printer connected, the
        machine paired and synced, the harvest object chosen."""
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

    def run(self):
        self.start_paired()
        self.work_offline()
        self.start_offline_then_connect()
        events = [EVENT_ID]
        if self.outage == "server-error":
            self.work_while_the_backend_fails()
            events.append(EVENT_ID_RUNNING)
        markings = self.local_marking_ids()
        run_log = self.program_log()
        self.stop_program()
        uncaught = [line for line in run_log.splitlines() if "Uncaught asynchronous error" in line]
        if uncaught:
            raise Failure("the start without network logged an uncaught asynchronous error: %s" % uncaught[0].strip())
        self.backend.stdin.close()
        self.backend.wait(timeout=30)
        self.check_backend(markings, events)


def run_behind_relay(args, make):
    """Runs a scenario whose program reaches the backend through the relay,
    which stops after the program. Gives the exit status."""
    def end(run):
        run.stop()
        if run.relay:
            run.relay.stop()

    return run_scenario(args, make, lambda run: run.run(), end)


def main():
    parser = scenario_parser(__doc__)
    parser.add_argument("--outage", choices=("network", "server-error"), default="network",
                        help="what the backend's outage is: no network, or HTTP 500 to every request")
    return run_behind_relay(parser.parse_args(), OfflineStart)


if __name__ == "__main__":
    sys.exit(main())
