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
"""

import argparse
import os
import shutil
import signal
import sqlite3
import sys
import time

# The shift's helpers, imported without leaving compiled files in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_shift import (Failure, Shift, log, read_file, report_failure, tools_refusal,  # noqa: E402
                       wait_for)

EVENT_COLUMNS = "(id, type, severity, source, occurred_at, last_occurred_at, details, merge_key)"


def add_event(database, event_id):
    db = sqlite3.connect(database)
    try:
        db.execute("INSERT INTO machine_event_outbox " + EVENT_COLUMNS +
                   " VALUES (?, 'ink', 'warning', 'module', 0, 0, '{}', ?)", (event_id, event_id))
        db.commit()
    finally:
        db.close()


def events(database):
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True, timeout=5)
    try:
        return sorted(row[0] for row in db.execute("SELECT id FROM machine_event_outbox"))
    finally:
        db.close()


class Restart(Shift):
    def __init__(self, args):
        super().__init__(args)
        self.home = os.path.join(self.out, "home")
        self.database = os.path.join(self.home, "Documents", "Brannoc", "app.db")
        self.logs = os.path.join(self.out, "logs")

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
        return env

    def command_line(self, pid):
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode(errors="replace").split("\0")[:-1]

    def program_log(self):
        return read_file(os.path.join(self.out, "brannoc-%d.log" % self.runs))

    def stop_program(self):
        self.brannoc.send_signal(signal.SIGTERM)
        code = self.brannoc.wait(timeout=60)
        self.peers.forget(self.brannoc)
        if code != 0:
            raise Failure("brannoc ended with %s on SIGTERM (brannoc-%d.log)" % (code, self.runs))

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
        restart = self.ui.wait("push button", "Restart now", timeout=60, what="the restart screen")
        staged = self.database + ".staged"
        if not os.path.exists(staged):
            raise Failure("the restart screen shows but no database is staged")
        self.shot("restart-screen")
        before = self.program_log()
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
    args = parser.parse_args()
    refused = tools_refusal()
    if refused is not None:
        return refused
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    run = Restart(args)
    started = time.monotonic()
    try:
        run.start_display()
        run.start_bus()
        run.first_start()
        run.import_and_restart()
        log("passed in %.0f s" % (time.monotonic() - started))
        return 0
    except Exception as failure:
        return report_failure(failure, started, args.out, run.shot, "logs and screenshots")
    finally:
        run.peers.stop_all()


if __name__ == "__main__":
    sys.exit(main())
