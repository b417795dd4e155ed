#!/usr/bin/env python3
"""The program's restart, end to end: the real brannoc under Xvfb, driven
through the accessibility bus as an operator drives it.

A first start makes the database; with the program stopped, an unsent
machine event is put into it, and a copy of it with an event of its own is
laid aside as the file to import. The second start imports that file as
app.db from the workspace's database dialog (the database in use is staged
for the next start, its unsent rows carried into it), then presses "Restart
now" on the restart screen. The program must shut down and start again in
the same process (the same pid: exec keeps it): the staged file in use, the
carried row in it, the log file open once, and the window back on screen.

With --backend the machine is paired first against the fake backend, which
then gives way to a server that takes every request and answers none
(--silence silent), or to an address whose connections never complete, as
with no network (--silence unreachable). The program must end in order, by
SIGTERM and by "Restart now", while its requests wait: SIGTERM ends it with
0, the restart starts it again in the same process, and the sanitizers
report nothing.
"""

import argparse
import os
import shutil
import signal
import socket
import sqlite3
import sys
import threading

# The shift's helpers, imported without leaving compiled files in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_shift import Failure, Shift, log, read_file, run_scenario, wait_for  # noqa: E402

EVENT_COLUMNS = "(id, type, severity, source, occurred_at, last_occurred_at, details, merge_key)"


def add_event(database, event_id):
    db = sqlite3.connect(database)
    # Times as the program writes them: a row it cannot read is no event.
    when = "2026-01-05T10:00:00.000Z"
    try:
        db.execute("INSERT INTO machine_event_outbox " + EVENT_COLUMNS +
                   " VALUES (?, 'ink', 'warning', 'module', ?, ?, '{}', ?)", (event_id, when, when, event_id))
        db.commit()
    finally:
        db.close()


def events(database):
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True, timeout=5)
    try:
        return sorted(row[0] for row in db.execute("SELECT id FROM machine_event_outbox"))
    finally:
        db.close()


class SilentServer:
    """Takes the connections to `port` of 127.0.0.1 (a free one of its
    own choosing when 0) and never answers.

    silent: every connection is accepted and what it sends is read (and
    kept), nothing is answered. unreachable: a listener that never accepts,
    its one place in the queue taken, so further connections stay unopened
    as with a network that drops every packet."""

    def __init__(self, port, mode):
        self.mode = mode
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.port = self.listener.getsockname()[1]
        self.held = []
        self.connections = []
        self.stopping = False
        if mode == "silent":
            self.listener.listen(16)
            self.thread = threading.Thread(target=self._serve, daemon=True)
            self.thread.start()
        else:
            self.listener.listen(0)
            # The queue's places are taken by connections of our own that
            # are never accepted.
            for _ in range(2):
                filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                filler.setblocking(False)
                filler.connect_ex(("127.0.0.1", port))
                self.held.append(filler)

    def _serve(self):
        self.listener.settimeout(0.2)
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            entry = {"socket": connection, "data": b"", "open": True}
            with self.lock:
                self.held.append(connection)
                self.connections.append(entry)
            threading.Thread(target=self._read, args=(entry,), daemon=True).start()

    def _read(self, entry):
        connection = entry["socket"]
        connection.settimeout(0.2)
        while not self.stopping:
            try:
                data = connection.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                break
            if not data:
                break
            with self.lock:
                entry["data"] += data
        with self.lock:
            entry["open"] = False

    def waiting(self, text):
        """Whether a request naming `text` waits on a connection the
        program still holds open."""
        return self.waiting_count(text) > 0

    def waiting_count(self, text):
        """How many requests naming `text` wait on connections the program
        still holds open."""
        with self.lock:
            return sum(1 for entry in self.connections if entry["open"] and text.encode() in entry["data"])

    def unopened(self, pid):
        """Connections of process `pid` to the port that are still opening."""
        inodes = set()
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[len("socket:["):-1])
        count = 0
        for line in read_file("/proc/%d/net/tcp" % pid).splitlines()[1:]:
            fields = line.split()
            if (len(fields) > 9 and fields[2].endswith(":%04X" % self.port) and fields[3] == "02"
                    and fields[9] in inodes):
                count += 1
        return count

    def stop(self):
        self.stopping = True
        for connection in self.held:
            try:
                connection.close()
            except OSError:
                pass
        self.listener.close()


class Restart(Shift):
    def __init__(self, args):
        super().__init__(args)
        self.home = os.path.join(self.out, "home")
        self.database = os.path.join(self.home, "Documents", "Brannoc", "app.db")
        self.logs = os.path.join(self.out, "logs")
        self.backend_url = None
        self.port = 9
        self.silence = None
        self.texts = {"settings": "Settings"}

    def program_env(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("XDG_") and not key.startswith("QT_")}
        paths = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                 "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
                 "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                 "XDG_STATE_HOME": os.path.join(self.home, ".local/state"),
                 "XDG_RUNTIME_DIR": os.path.join(self.out, "run")}
        for path in paths.values():
            os.makedirs(path, exist_ok=True)
        os.chmod(paths["XDG_RUNTIME_DIR"], 0o700)
        env.update(paths)
        # As in the shift: the X keyboard library's unterminated strings.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")
        env.update({"DISPLAY": self.display, "QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1", "LANG": "en_US.UTF-8"})
        # Street-map tiles from 127.0.0.1 only: nothing leaves this machine.
        preferences = os.path.join(paths["XDG_CONFIG_HOME"], "Brannoc", "preferences.ini")
        if not os.path.exists(preferences):
            os.makedirs(os.path.dirname(preferences), exist_ok=True)
            with open(preferences, "w") as f:
                f.write("[General]\nmap.streetMapHost=http://127.0.0.1:%d/storage/v1/object/public/streetmap\n"
                        % self.port)
        if self.backend_url:
            env["BRANNOC_E2E_BACKEND_URL"] = self.backend_url
        return env

    def sanitizer_reports(self):
        text = self.program_log()
        return [line for line in text.splitlines()
                if "ERROR: AddressSanitizer" in line or "runtime error:" in line or "ERROR: LeakSanitizer" in line]

    def command_line(self, pid):
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode(errors="replace").split("\0")[:-1]

    def program_log(self):
        return read_file(os.path.join(self.out, "brannoc-%d.log" % self.runs))

    def stop_program(self):
        self.brannoc.send_signal(signal.SIGTERM)
        code = self.brannoc.wait(timeout=60)
        self.peers.forget(self.brannoc)
        reports = self.sanitizer_reports()
        if reports:
            raise Failure("the sanitizers reported %s (brannoc-%d.log)" % (reports[0], self.runs))
        if code != 0:
            raise Failure("brannoc ended with %s on SIGTERM (brannoc-%d.log)" % (code, self.runs))

    def pair_then_silence(self):
        """Pairs the machine against the fake backend, then puts the server
        that does not answer in its place (the machine stays paired)."""
        self.start_backend()
        self.start_program()
        wait_for(lambda: os.path.exists(self.database) and "Action: " in self.program_log(),
                 "the first start made no database", 60)
        self.step_pair()
        self.stop_program()
        self.backend.stdin.close()
        self.backend.wait(timeout=30)
        self.peers.forget(self.backend)
        self.silence = SilentServer(self.port, self.args.silence)
        log("the backend's port %d is now %s" % (self.port, self.args.silence))

    def wait_for_waiting_request(self):
        """Until the program has a backend request waiting."""
        if self.args.silence == "silent":
            wait_for(lambda: self.silence.waiting("application_setting_proposal"),
                     "no request of the setting proposals waits on the silent server", 90)
        else:
            wait_for(lambda: self.silence.unopened(self.brannoc.pid) > 0,
                     "no connection of the program to the backend's port is opening", 90)

    def stop_while_waiting(self):
        """SIGTERM while a request waits."""
        self.start_program()
        self.wait_for_waiting_request()
        self.stop_program()
        if "shut-down: done" not in self.program_log():
            raise Failure("SIGTERM while a request waited did not end in order (brannoc-%d.log)" % self.runs)

    def log_descriptors(self, pid):
        """The descriptors of process `pid` open on a file of the log folder."""
        folder = os.path.realpath(self.logs)
        found = []
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if os.path.dirname(target) == folder:
                found.append(target)
        return found

    def first_start(self):
        """Makes the database, then, with the program stopped, an unsent row
        in it and the file to import beside it."""
        if not os.path.exists(self.database):
            self.start_program()
            wait_for(lambda: os.path.exists(self.database) and "Action: " in self.program_log(),
                     "the first start made no database", 60)
            self.stop_program()
        self.import_file = os.path.join(self.home, "import", "app.db")
        os.makedirs(os.path.dirname(self.import_file))
        shutil.copyfile(self.database, self.import_file)
        add_event(self.import_file, "imported")
        add_event(self.database, "carried")

    def import_and_restart(self):
        # Arguments the program does not read: the start again passes them on.
        self.start_program(["--first", "second"])
        pid = self.brannoc.pid
        started_as = self.command_line(pid)
        self.go("Quorvane")
        self.ui.click(self.ui.wait("push button", "Database Management", what="the workspace's database button"))
        self.ui.press(self.dialog_button("push button", "Import from disk"))
        field = self.dialog_button("text", match=r"^File name", what="the file dialog's file name field")
        self.ui.set_text(field, self.import_file)
        self.ui.press(self.dialog_button("push button", "Open", what="the file dialog's Open button"))
        self.ui.press(self.dialog_button("push button", "Import", what="the import name dialog's Import button"))
        self.ui.press(self.dialog_button("push button", "Replace", what="the replace question's Replace button"))
        restart = self.ui.wait("push button", "Restart now", timeout=90, what="the restart screen")
        staged = self.database + ".staged"
        if not os.path.exists(staged):
            raise Failure("the restart screen shows but no database is staged")
        self.shot("restart-screen")
        before = self.program_log()
        if self.silence:
            self.wait_for_waiting_request()
        # The program's loggers each hold the day's log file open.
        held = self.log_descriptors(pid)
        self.ui.press(restart)
        # The same process starts again: the staged file is swapped in.
        wait_for(lambda: "staged database swapped in" in self.program_log() or self.brannoc.poll() is not None,
                 "the program did not start again after \"Restart now\"", 90)
        if self.brannoc.poll() is not None:
            raise Failure("brannoc ended with %s instead of starting again (brannoc-%d.log)"
                          % (self.brannoc.returncode, self.runs))
        if self.brannoc.pid != pid or "shut-down: done" not in self.program_log()[len(before):]:
            raise Failure("the program did not shut down before it started again")
        reports = self.sanitizer_reports()
        if reports:
            raise Failure("the sanitizers reported %s (brannoc-%d.log)" % (reports[0], self.runs))
        wait_for(lambda: self.ui.app() is not None, "the started program is not on the accessibility bus", 60)
        self.ui.wait("push button", "Quorvane", timeout=60, what="the side menu after the restart")
        self.shot("restarted")
        if self.command_line(pid) != started_as:
            raise Failure("started again as %s, not as %s" % (self.command_line(pid), started_as))
        if os.path.exists(staged):
            raise Failure("the staged database is still staged after the restart")
        found = events(self.database)
        if found != ["carried", "imported"]:
            raise Failure("the database in use after the restart holds the events %s, not the imported file's "
                          "with the carried one" % found)
        descriptors = self.log_descriptors(pid)
        if not held or len(descriptors) != len(held):
            raise Failure("the program held %d descriptors of its log before the restart and %d after it"
                          % (len(held), len(descriptors)))
        self.stop_program()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--brannoc", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--backend", help="the fake backend program: pair first, then silence it")
    parser.add_argument("--key", help="the fake backend's key")
    parser.add_argument("--silence", choices=("silent", "unreachable"), default="silent",
                        help="what takes the backend's place after the pairing")
    args = parser.parse_args()

    def play(run):
        run.start_display()
        run.start_bus()
        if args.backend:
            run.pair_then_silence()
            run.stop_while_waiting()
        run.first_start()
        run.import_and_restart()

    def end(run):
        run.peers.stop_all()
        if run.silence:
            run.silence.stop()

    return run_scenario(args, Restart, play, end)


if __name__ == "__main__":
    sys.exit(main())
