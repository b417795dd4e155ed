#!/usr/bin/python3
"""A shift in the cab, end to end with the real program.

Starts, each as a process of its own: Xvfb on a free display, a D-Bus
session with the accessibility bus, the fake backend on 127.0.0.1 (seeded
by e2e_seed.py), the simulated printer module offered as ttyUSB0, a GPS
receiver on a pseudo-terminal offered as ttyUSB1 playing a 1 Hz RMC+GGA
drive past the stems, and brannoc with a fresh home folder. It drives the
program only from outside, as an operator does: through the accessibility
bus (widgets found by role and name) and xdotool for the print hot key.
After the scenario it checks the backend's stored rows and requests, the
module's prints and the local database.

Exits 0 when the shift passed, 1 with a message naming what is missing when
it did not, and 77 (skipped) when the display or accessibility tools are
not installed. Screenshots of each stage, the logs and the dumps stay in
the --out folder.
"""

import argparse
import datetime
import json
import os
import re
import select
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_seed as seed  # noqa: E402

SKIPPED = 77
POLL = 0.05


class Failure(Exception):
    """A step did not find what it needs; the message names it."""


def log(text):
    print("e2e: " + text, flush=True)


def wait_for(condition, what, timeout):
    """Polls `condition` every 50 ms until it gives a true value (returned) or
    `timeout` seconds pass (then fails naming `what`)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("%s (waited %.0f s)" % (what, timeout))
        time.sleep(POLL)


# ---- tools and skipping -------------------------------------------------

def missing_tools():
    missing = [tool for tool in ("Xvfb", "xdotool", "dbus-daemon") if not shutil.which(tool)]
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("at-spi-bus-launcher (at-spi2-core)")
    try:
        import gi  # noqa: F401
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
        import pyatspi  # noqa: F401 (the package installs both)
    except (ImportError, ValueError):
        missing.append("python3-pyatspi")
    return missing


# ---- screenshots: the Xvfb frame buffer (XWD) to PNG --------------------

def xwd_to_png(xwd_path, png_path):
    with open(xwd_path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    byte_order = header[7]
    if bits_per_pixel != 32:
        raise Failure("screenshot: %d bits a pixel in the frame buffer, 32 expected" % bits_per_pixel)
    offset = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * 4]
        if byte_order == 0:  # LSB first: B G R X
            rgb = bytearray(width * 3)
            rgb[0::3] = line[2::4]
            rgb[1::3] = line[1::4]
            rgb[2::3] = line[0::4]
        else:  # X R G B
            rgb = bytearray(width * 3)
            rgb[0::3] = line[1::4]
            rgb[1::3] = line[2::4]
            rgb[2::3] = line[3::4]
        rows.append(b"\x00" + bytes(rgb))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(png_path, "wb") as f:
        f.write(png)


# ---- NMEA ----------------------------------------------------------------

def nmea(body):
    checksum = 0
    for ch in body.encode("ascii"):
        checksum ^= ch
    return "$%s*%02X\r\n" % (body, checksum)


def nmea_coordinate(value, positive, negative, degree_digits):
    hemisphere = positive if value >= 0 else negative
    value = abs(value)
    degrees = int(value)
    minutes = (value - degrees) * 60
    return ("%0" + str(degree_digits) + "d%07.4f") % (degrees, minutes), hemisphere


def fix_sentences(lat, lon, course, knots, when):
    hhmmss = when.strftime("%H%M%S") + ".00"
    ddmmyy = when.strftime("%d%m%y")
    la, ns = nmea_coordinate(lat, "N", "S", 2)
    lo, ew = nmea_coordinate(lon, "E", "W", 3)
    rmc = nmea("GPRMC,%s,A,%s,%s,%s,%s,%.1f,%.1f,%s,,,D" % (hhmmss, la, ns, lo, ew, knots, course, ddmmyy))
    gga = nmea("GPGGA,%s,%s,%s,%s,%s,2,09,0.9,120.0,M,25.0,M,,0000" % (hhmmss, la, ns, lo, ew))
    return rmc + gga


class GpsReceiver:
    """A GPS receiver on a pseudo-terminal: one RMC+GGA pair a second along
    the seed's drive. The runner keeps the far end open so the receiver goes
    on while the program is restarted; what nobody reads is dropped."""

    def __init__(self):
        import tty
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.device = os.ttyname(self.slave)
        self.sent = 0
        self._stop = threading.Event()
        self._points = seed.drive(3600)
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()

    def _run(self):
        tick = time.monotonic()
        while not self._stop.is_set():
            lat, lon, course, knots = self._points[self.sent % len(self._points)]
            text = fix_sentences(lat, lon, course, knots, datetime.datetime.now(datetime.timezone.utc))
            try:
                os.write(self.master, text.encode("ascii"))
            except (BlockingIOError, OSError):
                pass
            self.sent += 1
            tick += 1.0
            # The receiver's own 1 Hz pace.
            self._stop.wait(max(0.0, tick - time.monotonic()))

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)
        os.close(self.master)
        os.close(self.slave)


# ---- processes ----------------------------------------------------------

class Peers:
    """The processes of the run, ended in the reverse order of their start."""

    def __init__(self, out):
        self.out = out
        self.started = []  # (name, Popen)

    def start(self, name, argv, env=None, stdin=subprocess.DEVNULL, stdout=None):
        if stdout is None:
            stdout = open(os.path.join(self.out, name + ".log"), "wb")
        process = subprocess.Popen(argv, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.started.append((name, process))
        return process

    def forget(self, process):
        self.started = [(n, p) for n, p in self.started if p is not process]

    def stop_all(self):
        for name, process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.started = []


def free_port(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


# ---- the accessibility bus --------------------------------------------

class Ui:
    """The program's windows as the accessibility bus shows them."""

    def __init__(self, display):
        import pyatspi
        self.pyatspi = pyatspi
        self.display = display
        self.pid = None

    def app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                child = desktop.getChildAtIndex(i)
                if child is not None and child.get_process_id() == self.pid:
                    return child
            except Exception:
                continue
        return None

    def walk(self, root, limit=6000):
        """The showing objects under root, breadth first."""
        states = self.pyatspi
        queue = [root]
        seen = 0
        while queue and seen < limit:
            node = queue.pop(0)
            seen += 1
            yield node
            try:
                count = node.childCount
            except Exception:
                continue
            if count > 400:
                count = 400
            for i in range(count):
                try:
                    child = node.getChildAtIndex(i)
                    if child is None:
                        continue
                    if not child.getState().contains(states.STATE_SHOWING):
                        continue
                except Exception:
                    continue
                queue.append(child)

    @staticmethod
    def describe(node):
        try:
            return "%s %r" % (node.getRoleName(), node.name)
        except Exception:
            return "?"

    def find_all(self, role=None, name=None, within=None, match=None):
        root = within or self.app()
        if root is None:
            return []
        found = []
        for node in self.walk(root):
            try:
                if role is not None and node.getRoleName() != role:
                    continue
                text = node.name or ""
                if name is not None and text != name:
                    continue
                if match is not None and not re.search(match, text):
                    continue
            except Exception:
                continue
            found.append(node)
        return found

    def find(self, role=None, name=None, within=None, match=None):
        found = self.find_all(role, name, within, match)
        return found[0] if found else None

    def wait(self, role=None, name=None, timeout=20, within=None, match=None, what=None):
        label = what or "%s %r" % (role or "object", name if name is not None else match)
        return wait_for(lambda: self.find(role, name, within, match), "no " + label + " on the screen", timeout)

    def dump(self, path):
        root = self.app()
        lines = []
        if root is not None:
            for node in self.walk(root):
                lines.append(self.describe(node))
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")

    def center(self, node):
        box = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        if box.width <= 0 or box.height <= 0:
            raise Failure("%s has no place on the screen" % self.describe(node))
        return box.x + box.width // 2, box.y + box.height // 2

    def click(self, node):
        x, y = self.center(node)
        xdotool(self.display, "mousemove", "--sync", str(x), str(y), "click", "1")

    def press(self, node):
        """The object's first action (press, toggle, activate)."""
        action = node.queryAction()
        if action.nActions < 1:
            raise Failure("%s cannot be pressed" % self.describe(node))
        action.doAction(0)

    def set_text(self, node, text):
        node.queryEditableText().setTextContents(text)

    def text_of(self, node):
        try:
            t = node.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return node.name or ""


def xdotool(display, *args):
    env = dict(os.environ, DISPLAY=display)
    result = subprocess.run(["xdotool", *args], env=env, capture_output=True, timeout=20)
    if result.returncode != 0:
        raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))


# ---- the shift ------------------------------------------------------------

class Shift:
    def __init__(self, args):
        self.args = args
        self.out = args.out
        self.peers = Peers(self.out)
        self.stage = 0
        self.display = None
        self.env = None
        self.ui = None
        self.brannoc = None
        self.backend = None
        self.simulator = None
        self.gps = None
        self.runs = 0
        self.expected_errors = []  # patterns of log lines the scenario causes on purpose

    # -- peers --

    def start_display(self):
        read_end, write_end = os.pipe()
        fbdir = os.path.join(self.out, "framebuffer")
        os.makedirs(fbdir, exist_ok=True)
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
             "-fbdir", fbdir],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(self.out, "xvfb.log"), "wb"), stderr=subprocess.STDOUT, start_new_session=True)
        self.peers.started.append(("xvfb", process))
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 20)
        if not ready:
            raise Failure("Xvfb gave no display number within 20 s")
        number = os.read(read_end, 64).decode().strip()
        os.close(read_end)
        if not number:
            raise Failure("Xvfb ended before it gave a display number (xvfb.log)")
        self.display = ":" + number
        self.framebuffer = os.path.join(fbdir, "Xvfb_screen0")
        log("display " + self.display)

    def start_bus(self):
        process = self.peers.start("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE)
        ready, _, _ = select.select([process.stdout], [], [], 20)
        if not ready:
            raise Failure("the D-Bus session gave no address within 20 s")
        address = process.stdout.readline().decode().strip()
        if not address:
            raise Failure("the D-Bus session ended before it gave an address (dbus.log)")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.display
        env = dict(os.environ)
        self.peers.start("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env)
        self.ui = Ui(self.display)

    def start_backend(self):
        seed_file = os.path.join(self.out, "seed.json")
        with open(seed_file, "w") as f:
            json.dump(seed.seed(), f)
        if not free_port(self.args.port):
            raise Failure("port %d on 127.0.0.1 is taken; the fake backend needs it (BRANNOC_E2E_BACKEND_PORT)"
                          % self.args.port)
        self.backend_dump = os.path.join(self.out, "backend-dump.json")
        self.backend = self.peers.start(
            "backend", [self.args.backend, "--seed", seed_file, "--port", str(self.args.port), "--key", self.args.key,
                        "--dump", self.backend_dump], stdin=subprocess.PIPE)
        wait_for(lambda: "listening on" in read_file(os.path.join(self.out, "backend.log"))
                 or self.backend.poll() is not None, "the fake backend did not start listening", 30)
        if self.backend.poll() is not None:
            raise Failure("the fake backend ended at start (backend.log)")

    def start_module(self):
        device_file = os.path.join(self.out, "module-device")
        self.simulator = self.peers.start("module", [self.args.simulator, "--device-file", device_file])
        self.module_device = wait_for(lambda: read_file(device_file).strip(),
                                      "the module simulator gave no device", 20)

    def start_gps(self):
        self.gps = GpsReceiver()
        self.gps.start()

    def program_env(self):
        home = os.path.join(self.out, "home")
        env = dict(os.environ)
        for key in list(env):
            if key.startswith("XDG_") or key.startswith("QT_"):
                del env[key]
        paths = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                 "XDG_DATA_HOME": os.path.join(home, ".local/share"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                 "XDG_STATE_HOME": os.path.join(home, ".local/state"), "XDG_RUNTIME_DIR": os.path.join(self.out, "run")}
        for path in paths.values():
            os.makedirs(path, exist_ok=True)
        os.chmod(paths["XDG_RUNTIME_DIR"], 0o700)
        env.update(paths)
        env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "LANG": "en_US.UTF-8",
            "LIBSERIALPORT_PATH": self.args.serial_library,
            "BRANNOC_FAKE_SERIAL_PORTS": "ttyUSB0|%s|USB Serial Port|FTDI|FT232R USB UART|SIM00001;"
                                         "ttyUSB1|%s|USB GPS|u-blox|u-blox GNSS receiver|GPS00001"
                                         % (self.module_device, self.gps.device),
        })
        return env

    def start_program(self):
        self.runs += 1
        name = "brannoc-%d" % self.runs
        self.brannoc = self.peers.start(name, [self.args.brannoc], env=self.program_env())
        self.ui.pid = self.brannoc.pid
        wait_for(lambda: self.ui.app() is not None or self.brannoc.poll() is not None,
                 "brannoc did not show up on the accessibility bus", 60)
        if self.brannoc.poll() is not None:
            raise Failure("brannoc ended at start with code %s (%s.log)" % (self.brannoc.returncode, name))
        log("brannoc started (pid %d)" % self.brannoc.pid)

    def shot(self, label):
        self.stage += 1
        png = os.path.join(self.out, "%02d-%s.png" % (self.stage, label))
        try:
            xwd_to_png(self.framebuffer, png)
        except Exception as e:  # a missing picture does not fail the shift
            log("screenshot %s: %s" % (label, e))
        if self.ui and self.brannoc and self.brannoc.poll() is None:
            self.ui.dump(os.path.join(self.out, "%02d-%s.tree.txt" % (self.stage, label)))

    def program_alive(self):
        if self.brannoc.poll() is not None:
            raise Failure("brannoc ended with code %s during the shift (brannoc-%d.log)"
                          % (self.brannoc.returncode, self.runs))

    def start_peers(self):
        self.start_display()
        self.start_bus()
        self.start_backend()
        self.start_module()
        self.start_gps()

    def stop(self):
        if self.backend is not None and self.backend.poll() is None and self.backend.stdin:
            self.backend.stdin.close()
            try:
                self.backend.wait(timeout=20)
            except subprocess.TimeoutExpired:
                pass
        self.peers.stop_all()
        if self.gps is not None:
            self.gps.stop()
            self.gps = None

    # -- checks after the shift --

    def module_prints(self):
        """The texts the module printed, from the simulator's log: each print
        is "print: <row 1>" with the tag on the next line."""
        lines = read_file(os.path.join(self.out, "module.log")).split("\n")
        prints = []
        for i, line in enumerate(lines):
            if line.startswith("print: "):
                tag = lines[i + 1].strip() if i + 1 < len(lines) else ""
                prints.append((line[len("print: "):].strip(), tag))
        return prints

    def backend_markings(self):
        """The printer markings the backend holds: the last call of
        "create_printer_marking" for each marking id (the call is an upsert)."""
        with open(self.backend_dump) as f:
            dump = json.load(f)
        rows = {}
        calls = 0
        for request in dump["requests"]:
            if request["path"] == "/rest/v1/rpc/create_printer_marking":
                calls += 1
                body = request["body"]
                rows[body["p_id"]] = body
        return rows, calls, dump

    def check_markings(self):
        prints = self.module_prints()
        tags = [tag for _, tag in prints]
        problems = []
        duplicates = sorted({t for t in tags if tags.count(t) > 1})
        if duplicates:
            problems.append("tags printed more than once: " + ", ".join(duplicates))
        if len(set(tags)) < self.expected_prints:
            problems.append("the module printed %d unique tags, %d expected" % (len(set(tags)), self.expected_prints))
        rows, calls, _ = self.backend_markings()
        by_tag = {}
        for row in rows.values():
            by_tag.setdefault(row.get("p_marking_row_2"), []).append(row)
        for tag in sorted(set(tags)):
            found = by_tag.get(tag, [])
            if not found:
                problems.append("printed marking %s is not in the backend" % tag)
                continue
            if len(found) > 1:
                problems.append("printed marking %s is in the backend %d times" % (tag, len(found)))
            row = found[0]
            if row.get("p_harvest_object_id") != seed.HARVEST_OBJECT_ID:
                problems.append("marking %s has harvest object %s" % (tag, row.get("p_harvest_object_id")))
            lat, lon = row.get("p_latitude"), row.get("p_longitude")
            if not isinstance(lat, (int, float)) or not isinstance(lon, (int, float)) or not seed.near_drive(lat, lon):
                problems.append("marking %s has no position on the drive (%s, %s)" % (tag, lat, lon))
            if not row.get("p_marking_completed_at"):
                problems.append("marking %s is in the backend without its completion time" % tag)
        for tag in sorted(set(by_tag) - set(tags)):
            problems.append("the backend holds marking %s that the module never printed" % tag)
        if problems:
            raise Failure("; ".join(problems))
        log("%d markings printed, each in the backend once with its tag and position (%d calls)"
            % (len(tags), calls))

    def database(self):
        found = []
        for folder, _, files in os.walk(os.path.join(self.out, "home")):
            found += [os.path.join(folder, f) for f in files if f == "app.db"]
        if not found:
            raise Failure("no local database (app.db) under the program's home")
        return found[0]

    def check_outbox(self):
        path = self.database()
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=10)
        try:
            unsent = []
            tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
            for table in tables:
                columns = [r[1] for r in db.execute("PRAGMA table_info(%s)" % table)]
                if "synced_at" in columns:
                    count = db.execute("SELECT count(*) FROM %s WHERE synced_at IS NULL" % table).fetchone()[0]
                    if count:
                        unsent.append("%s: %d" % (table, count))
            marks = db.execute("SELECT count(*) FROM harvest_object_unique_printer_mark").fetchone()[0]
        finally:
            db.close()
        if unsent:
            raise Failure("outbox rows left unsent after the final drain: " + ", ".join(unsent))
        if marks < self.expected_prints:
            raise Failure("the local database holds %d markings, %d printed" % (marks, self.expected_prints))
        log("no outbox row left unsent (%d markings in the local database)" % marks)

    def check_logs(self):
        problems = []
        for run in range(1, self.runs + 1):
            text = read_file(os.path.join(self.out, "brannoc-%d.log" % run))
            for line in text.split("\n"):
                clean = re.sub(r"\x1b\[[0-9;]*m", "", line)
                if not re.search(r"\b(error|ERROR|Error)\b|⛔|AddressSanitizer|runtime error", clean):
                    continue
                if any(re.search(p, clean) for p in self.expected_errors):
                    continue
                problems.append("brannoc-%d.log: %s" % (run, clean.strip()[:200]))
        if problems:
            raise Failure("unexpected error lines in the program's log:\n  " + "\n  ".join(problems[:20]))
        log("the program's log holds no unexpected error line")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--brannoc", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--serial-library", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--explore", action="store_true",
                        help="start the peers and the program, then wait until standard input ends")
    args = parser.parse_args()

    missing = missing_tools()
    if missing:
        print("e2e: skipped, not installed: %s (scripts/install-deps.sh installs them)" % ", ".join(missing))
        return SKIPPED
    for program in (args.brannoc, args.backend, args.simulator, args.serial_library):
        if not os.path.exists(program):
            print("e2e: %s is not built (build the e2e_programs target)" % program)
            return 1

    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    shift = Shift(args)
    started = time.monotonic()
    try:
        if args.explore:
            shift.start_peers()
            shift.start_program()
            with open(os.path.join(args.out, "explore.json"), "w") as f:
                json.dump({"DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
                           "DISPLAY": shift.display, "pid": shift.brannoc.pid}, f)
            log("exploring; end standard input to stop")
            sys.stdin.read()
            return 0
        shift.run()
        log("passed in %.0f s" % (time.monotonic() - started))
        return 0
    except Failure as failure:
        try:
            shift.shot("failure")
        except Exception:
            pass
        print("e2e: FAILED after %.0f s: %s" % (time.monotonic() - started, failure), flush=True)
        print("e2e: logs, screenshots and dumps in %s" % args.out, flush=True)
        return 1
    finally:
        shift.stop()


if __name__ == "__main__":
    sys.exit(main())
