#!/usr/bin/env python3
"""The backend refuses the machine's session, end to end with the real
program: printing goes on, and what was printed reaches the backend once the
machine is paired again.

The program reaches the fake backend through the relay of
e2e_offline_start.py. The machine is paired and synced, and a first marking
is printed and sent. Then the backend refuses the machine's session, as a
service that revoked it: the relay answers every request of the REST
interface with 401 ("JWT could not be decoded") and every request of the
authentication service with 400 ("Invalid Refresh Token"). The next print's
upload meets the refusal, the renewal of the session is refused, and the
program lets the session go; a print follows while the backend still
refuses, once the pairing tab says "Signed out". Then the backend is well
again and one more marking is printed: without a session it waits unsent.
The operator unpairs and pairs again. Every press printed its tag on the
module and recorded it in the database, and every marking reaches the
backend exactly once; the program logs no uncaught asynchronous error.
"""

import json
import os
import sys

# The shift's helpers, imported without leaving compiled files in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_offline_start import MARKING_PATH, OfflineStart, Relay, run_behind_relay  # noqa: E402
from e2e_shift import Failure, log, scenario_parser, wait_for  # noqa: E402

# How long after pairing again the markings may take to reach the backend.
SENT_WITHIN = 60
# What a service that revoked the session answers, by service.
REFUSALS = (
    ("/auth/", b"400 Bad Request", {"code": 400, "error_code": "refresh_token_not_found",
                                    "msg": "Invalid Refresh Token: Refresh Token Not Found"}),
    ("/rest/", b"401 Unauthorized", {"code": "PGRST301", "details": None, "hint": None,
                                     "message": "JWT could not be decoded"}),
    ("", b"403 Forbidden", {"statusCode": "403", "error": "Unauthorized", "message": "invalid signature"}),
)


class RefusingRelay(Relay):
    """The relay of e2e_offline_start.py, which answers as a backend that
    refuses the session instead of failing (refuse()): each request is
    answered by the relay with the refusal of its service, and kept
    (`failed`)."""

    def refuse(self):
        self.fail()

    def error_answer(self, path):
        return next((status, json.dumps(answer).encode()) for prefix, status, answer in REFUSALS
                    if path.startswith(prefix))


class RefusedSession(OfflineStart):
    def start_relay(self):
        self.relay = RefusingRelay(self.port)
        self.backend_url, self.port = "http://127.0.0.1:%d" % self.relay.port, self.relay.port
        log("the program reaches the backend through port %d" % self.port)

    def unsent_markings(self):
        waiting = self.unsent() or {}
        return waiting.get("harvest_object_unique_printer_mark", 0)

    def refuse_the_session(self):
        """The backend refuses the session; the next print's upload meets it."""
        self.relay.refuse()
        log("the backend refuses the machine's session")
        self.print_one()
        wait_for(lambda: self.relay.failed_count("/auth/v1/token") > 0,
                 "the program did not ask to renew the refused session", 60)
        log("the renewal of the session was refused")
        self.settings_tab("Pairing")
        self.ui.wait("label", "Signed out", timeout=30, what="the pairing tab saying \"Signed out\"")
        self.shot("signed-out")
        self.go("Quorvane")
        self.print_one()
        if self.unsent_markings() != 2:
            raise Failure("the two markings printed while the session was refused are not waiting unsent: %s"
                          % self.unsent())

    def print_after_the_refusal(self):
        """The backend is well again, the machine still without a session."""
        self.relay.connect()
        log("the backend is well again")
        self.go("Quorvane")
        self.print_one()
        self.shot("printed-signed-out")
        if self.unsent_markings() != 3:
            raise Failure("the markings printed since the refusal are not all waiting unsent: %s" % self.unsent())

    def pair_again(self):
        self.step_sign_out()
        self.step_pair()
        try:
            wait_for(lambda: self.unsent() == {}, "rows still unsent", SENT_WITHIN)
        except Failure:
            raise Failure("%d s after pairing again, rows are still unsent: %s" % (SENT_WITHIN, self.unsent()))
        log("every marking went out after pairing again")
        self.shot("sent")

    def check_once(self, markings):
        with open(self.backend_dump) as f:
            requests = json.load(f)["requests"]
        sent = [request["body"]["p_id"] for request in requests if request["path"] == MARKING_PATH]
        for marking in markings:
            if sent.count(marking) != 1:
                raise Failure("the backend got marking %s %d times" % (marking, sent.count(marking)))
        strangers = set(sent) - set(markings)
        if strangers:
            raise Failure("the backend got markings the program did not record: %s" % ", ".join(sorted(strangers)))
        log("the backend got each of the %d markings once" % len(markings))

    def run(self):
        self.start_paired()
        self.print_one()
        wait_for(lambda: self.unsent() == {}, "the marking printed before the refusal was not sent", 60)
        self.refuse_the_session()
        self.print_after_the_refusal()
        markings = self.local_marking_ids()
        printed = len(self.module_prints())
        if len(markings) != 4 or printed != 4:
            raise Failure("4 presses: %d prints of the module, %d markings recorded" % (printed, len(markings)))
        self.pair_again()
        run_log = self.program_log()
        self.stop_program()
        uncaught = [line for line in run_log.splitlines() if "Uncaught asynchronous error" in line]
        if uncaught:
            raise Failure("the program logged an uncaught asynchronous error: %s" % uncaught[0].strip())
        self.backend.stdin.close()
        self.backend.wait(timeout=30)
        self.check_once(markings)


def main():
    args = scenario_parser(__doc__).parse_args()
    args.outage = "session-refused"
    return run_behind_relay(args, RefusedSession)


if __name__ == "__main__":
    sys.exit(main())
