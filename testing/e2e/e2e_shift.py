#!/usr/bin/python3
"""A shift in the cab, end to end with the real program.

Starts, each as a process of its own: Xvfb on a free display, a D-Bus
session with the accessibility bus, the fake backend on 127.0.0.1 (seeded
by e2e_seed.py), the simulated printer module offered as ttyUSB0, a GPS
receiver on a pseudo-terminal offered as ttyUSB1 playing a 1 Hz RMC+GGA
drive past the stems, and brannoc with a fresh home folder. It drives the
program only from outside, as an operator does: through the accessibility
bus (widgets found by role and name) and xdotool for the print hot key.
The shift ends with SIGTERM, as when the cab computer shuts down, and the
program must run its shut-down and end with 0. After the scenario it checks
the backend's stored rows and requests, the module's prints, the local
database and the program's log.

Exits 0 when the shift passed and 1 with a message naming what is missing
when it did not. A display or accessibility tool that is not installed
fails the run too, naming its Debian package; only with BRANNOC_E2E_SKIP=1
in the environment is a machine without them skipped (exit 77).
Screenshots of each stage, the logs and the dumps stay in the --out folder. With E2E_TRACE=1 every search of the accessibility tree
that took longer than 0.3 s is logged (the program answers the bus from its
UI thread, so slow searches show where the program was busy).
"""

import argparse
import datetime
import json
import math
import os
import re
import select
import shutil
import signal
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
# A line of the program's log that fails the shift unless allowed: the
# logger's warning, error and fatal emblems, Qt's warning, critical and fatal
# messages (QT_MESSAGE_PATTERN names their type), any line that says "error",
# and the sanitizers' reports.
LOG_PROBLEM = (r"\u26a0|\u26d4|\U0001f47e|^qt\.(warning|critical|fatal):|\b(error|ERROR|Error)\b|"
               r"AddressSanitizer|LeakSanitizer|runtime error")
POLL = 0.05
# The local tables whose rows wait for the backend until they are sent
# (synced_at stays empty until then). The printer settings have a schedule of
# their own (every 5 minutes) and are not drained with the markings.
# How much of the screen the orthophoto's colours cover at least when the
# map card shows the photo: the card's stems, piles and panels cover most of
# it (2.6 % of the screen shows the photo there); no other page or map shows
# any of its colours.
PHOTO_SHARE = 0.01
PHOTO_SHADE_PIXELS = 500
OUTBOX_TABLES = ["harvest_object_unique_printer_mark", "control_measurement", "log_match_criteria", "landing",
                 "forwarder_load", "forwarder_load_log", "forwarder_load_drop"]
# Outboxes whose rows are deleted once the backend has them.
DELETED_WHEN_SENT = ["machine_event_outbox", "assortment_group_outbox"]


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

# Set to 1 to skip the shift on a machine without its display and
# accessibility tools (exit 77); without it a missing tool fails the run.
SKIP_VARIABLE = "BRANNOC_E2E_SKIP"


def missing_tools():
    """The tools the shift needs that are not installed, each as "tool
    (Debian package)"; scripts/install-deps.sh installs them all."""
    missing = ["%s (Debian package %s)" % (tool, package)
               for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("dbus-daemon", "dbus-daemon"))
               if not shutil.which(tool)]
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("at-spi-bus-launcher (Debian package at-spi2-core)")
    try:
        import gi  # noqa: F401
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
        import pyatspi  # noqa: F401 (the package installs both)
    except (ImportError, ValueError):
        missing.append("pyatspi (Debian package python3-pyatspi)")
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

    write_png(png_path, width, height, rows)


def write_png(path, width, height, rows):
    """An RGB PNG of `rows` (each a filter byte and the row's RGB bytes)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 1)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def ortho_colour(z, x, y, bx, py):
    """The colour of the orthophoto tile (z, x, y) in its 32-pixel block bx
    (across) of pixel row py."""
    shade = (x * 7 + y * 13 + bx * 3 + (py // 32) * 5 + z) % 6
    return bytes((40 + shade * 12, 90 + shade * 15, 40 + shade * 6))


ORTHO_COLOURS = [bytes((40 + shade * 12, 90 + shade * 15, 40 + shade * 6)) for shade in range(6)]


def photo_share(xwd_path):
    """The share of the screen (the Xvfb frame buffer) in the orthophoto's
    colours (0 unless every one of its shades shows). The photo may be drawn
    scaled, so only whole colours count, not the tiles' block pattern."""
    with open(xwd_path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors, byte_order = header[11], header[12], header[19], header[7]
    if bits_per_pixel != 32:
        return 0.0
    offset = header_size + ncolors * 12
    pixels = data[offset: offset + height * bytes_per_line]
    # To R G B X (LSB first frame buffers hold B G R X).
    rgb = bytearray(len(pixels))
    if byte_order == 0:
        rgb[0::4], rgb[1::4], rgb[2::4] = pixels[2::4], pixels[1::4], pixels[0::4]
    else:
        rgb[0::4], rgb[1::4], rgb[2::4] = pixels[1::4], pixels[2::4], pixels[3::4]
    rgb = bytes(rgb)
    counts = [rgb.count(colour + b"\x00") for colour in ORTHO_COLOURS]
    # Every shade of the photo shows, not one colour that happens to match.
    if min(counts) < PHOTO_SHADE_PIXELS:
        return 0.0
    return sum(counts) / float(width * height)


def write_ortho_tiles(folder):
    """The orthophoto's tiles: a field of greens in 32-pixel blocks that
    differ from tile to tile, with a light border (PNG bytes; the program
    reads a tile's format from its content)."""
    for z, x, y in seed.ortho_tiles():
        rows = []
        for py in range(256):
            line = bytearray()
            for bx in range(8):
                line += ortho_colour(z, x, y, bx, py) * 32
            if py == 0:
                line = bytearray(b"\xd0\xd0\xa0" * 256)
            line[0:3] = b"\xd0\xd0\xa0"
            rows.append(b"\x00" + bytes(line))
        path = os.path.join(folder, str(z), str(x))
        os.makedirs(path, exist_ok=True)
        write_png(os.path.join(path, "%d.webp" % y), 256, 256, rows)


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


def nmea_degrees(text, hemisphere, degree_digits):
    """The value of an NMEA coordinate field ("ddmm.mmmm" and its hemisphere)."""
    value = int(text[:degree_digits]) + float(text[degree_digits:]) / 60.0
    return -value if hemisphere in ("S", "W") else value


def sent_position(lat, lon):
    """(lat, lon) as the NMEA sentences carry it: minutes to four decimals."""
    la, ns = nmea_coordinate(lat, "N", "S", 2)
    lo, ew = nmea_coordinate(lon, "E", "W", 3)
    return nmea_degrees(la, ns, 2), nmea_degrees(lo, ew, 3)


def flat_metres(a, b):
    """The distance in metres between two (lat, lon) points as the program's
    track measures it (a flat earth at the points' mean latitude on the WGS 84
    ellipsoid)."""
    phi = math.radians((a[0] + b[0]) / 2.0)
    w = 1.0 - 0.00669437999014 * math.sin(phi) ** 2
    normal = 6378137.0 / math.sqrt(w)
    meridian = 6335439.327292829 / (w * math.sqrt(w))
    north = math.radians(a[0] - b[0]) * meridian
    east = math.radians(a[1] - b[1]) * normal * math.cos(phi)
    return math.hypot(north, east)


def fix_sentences(lat, lon, course, knots, when):
    hhmmss = when.strftime("%H%M%S") + ".00"
    ddmmyy = when.strftime("%d%m%y")
    la, ns = nmea_coordinate(lat, "N", "S", 2)
    lo, ew = nmea_coordinate(lon, "E", "W", 3)
    rmc = nmea("GPRMC,%s,A,%s,%s,%s,%s,%.1f,%.1f,%s,,,D" % (hhmmss, la, ns, lo, ew, knots, course, ddmmyy))
    gga = nmea("GPGGA,%s,%s,%s,%s,%s,2,09,0.9,120.0,M,25.0,M,,0000" % (hhmmss, la, ns, lo, ew))
    return rmc + gga


class GpsReceiver:
    """A GPS receiver on a pseudo-terminal: one RMC+GGA pair a second. The
    machine drives along the middle row of stems ("drive", 1.5 m/s), creeps
    along it while loading ("creep", 0.3 m/s: slow enough to load the piles
    it passes), or goes to the landing and stands there ("landing"). The
    runner keeps the far end open so the receiver goes on while the program
    is restarted; what nobody reads is dropped."""

    SPEEDS = {"drive": 1.5, "creep": 0.3}
    TRANSIT = 12.0  # m/s to and from the landing

    def __init__(self):
        import tty
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.device = os.ttyname(self.slave)
        self.sent = 0
        # Every fix written: (monotonic time, UTC time, latitude, longitude
        # as the sentences carry them).
        self.fixes = []
        self.mode = "drive"
        self.north, self.east = seed.drive_row_north(), 0.0
        self.heading = 1
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()

    def set_mode(self, mode):
        with self._lock:
            self.mode = mode

    def at_landing(self):
        with self._lock:
            north, east = seed.landing_metres()
            return math.hypot(self.north - north, self.east - east) < 0.5

    def _step(self):
        """Moves one second on; gives (course, metres a second)."""
        row = seed.drive_row_north()
        width = seed.row_width()
        if self.mode == "landing":
            target = seed.landing_metres()
        elif abs(self.north - row) > 0.01:
            target = (row, min(max(self.east, 0.0), width))
        else:
            target = None
        if target is not None:
            dn, de = target[0] - self.north, target[1] - self.east
            distance = math.hypot(dn, de)
            if distance < 0.01:
                return 0.0, 0.0
            step = min(distance, self.TRANSIT)
            self.north += dn / distance * step
            self.east += de / distance * step
            return (math.degrees(math.atan2(de, dn)) + 360.0) % 360.0, step
        speed = self.SPEEDS[self.mode]
        self.east += self.heading * speed
        if self.east > width:
            self.east, self.heading = width, -1
        elif self.east < 0:
            self.east, self.heading = 0.0, 1
        return (90.0 if self.heading > 0 else 270.0), speed

    def _run(self):
        tick = time.monotonic()
        while not self._stop.is_set():
            with self._lock:
                course, speed = self._step()
                lat, lon = seed.offset(self.north, self.east)
            when = datetime.datetime.now(datetime.timezone.utc)
            text = fix_sentences(lat, lon, course, speed * 1.943844, when)
            try:
                os.write(self.master, text.encode("ascii"))
            except (BlockingIOError, OSError):
                pass
            with self._lock:
                self.fixes.append((time.monotonic(), when) + sent_position(lat, lon))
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

    def start(self, name, argv, env=None, stdin=subprocess.DEVNULL, stdout=None, cwd=None):
        if stdout is None:
            stdout = open(os.path.join(self.out, name + ".log"), "wb")
        process = subprocess.Popen(argv, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.STDOUT,
                                   start_new_session=True, cwd=cwd)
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

    def walk(self, root, limit=6000, showing_only=True):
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
                    if showing_only and not child.getState().contains(states.STATE_SHOWING):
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

    def find_all(self, role=None, name=None, within=None, match=None, showing_only=True):
        root = within or self.app()
        if root is None:
            return []
        found = []
        began, seen = time.monotonic(), 0
        for node in self.walk(root, showing_only=showing_only):
            seen += 1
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
        if os.environ.get("E2E_TRACE") and time.monotonic() - began > 0.3:
            log("TRACE walk of %d objects for %s %s took %.2f s" % (seen, role, name or match, time.monotonic() - began))
        return found

    def find(self, role=None, name=None, within=None, match=None, showing_only=True):
        found = self.find_all(role, name, within, match, showing_only)
        return found[0] if found else None

    # The bound on a search: walks of the tree take seconds on a busy
    # machine, as the program answers the bus from its UI thread.
    def wait(self, role=None, name=None, timeout=45, within=None, match=None, what=None):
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
        # No --sync: it waits for a motion, and there is none when the pointer
        # is there already. The server takes the move before the click.
        xdotool(self.display, "mousemove", str(x), str(y), "click", "1")

    def open_popup(self, opener):
        """Clicks `opener` and gives the popup menu it opens. Popups are no
        children of the program's object on the bus: the menu is the one whose
        showing the bus announces after the click."""
        from gi.repository import GLib
        menus = []

        def showing(event):
            try:
                if event.detail1 == 1 and event.source.getRoleName() == "popup menu":
                    menus.append(event.source)
            except Exception:
                pass

        self.pyatspi.Registry.registerEventListener(showing, "object:state-changed:showing")
        try:
            self.click(opener)
            context = GLib.MainContext.default()

            def shown():
                while context.pending():
                    context.iteration(False)
                return menus[-1] if menus else None
            return wait_for(shown, "no popup menu showed after a click on %s" % self.describe(opener), 20)
        finally:
            self.pyatspi.Registry.deregisterEventListener(showing, "object:state-changed:showing")

    def showing(self, node):
        try:
            return node.getState().contains(self.pyatspi.STATE_SHOWING)
        except Exception:
            return False  # gone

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
        # Setting proposals in the seed (EXPLORE_STEPS=...,proposals).
        self.proposals = False
        self.allowed_log_lines = []  # patterns of warning lines the scenario causes on purpose

    # -- peers --

    def start_display(self):
        fbdir = os.path.join(self.out, "framebuffer")
        os.makedirs(fbdir, exist_ok=True)
        for number in range(120, 400):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            process = self.peers.start(
                "xvfb", ["Xvfb", ":%d" % number, "-screen", "0", os.environ.get("EXPLORE_SCREEN", "1280x800") + "x24",
                         "-nolisten", "tcp", "-noreset",
                         "-fbdir", fbdir])
            socket_path = "/tmp/.X11-unix/X%d" % number
            wait_for(lambda: os.path.exists(socket_path) or process.poll() is not None,
                     "Xvfb did not open display :%d" % number, 20)
            if process.poll() is None:
                self.display = ":%d" % number
                self.framebuffer = os.path.join(fbdir, "Xvfb_screen0")
                log("display " + self.display)
                return
            self.peers.forget(process)
        raise Failure("no free X display from :120 to :399")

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
            json.dump(seed.seed(proposals=self.proposals), f)
        self.backend_dump = os.path.join(self.out, "backend-dump.json")
        tiles = os.path.join(self.out, "orthophoto-tiles")
        write_ortho_tiles(tiles)
        street = os.path.join(self.out, "street-tiles")
        os.makedirs(street, exist_ok=True)
        self.backend = self.peers.start(
            "backend", [self.args.backend, "--seed", seed_file, "--port", "0", "--key", self.args.key,
                        "--dump", self.backend_dump, "--bucket", "orthophoto:signed-in:" + tiles,
                        "--bucket", "streetmap:public:" + street, "--echo-rpc", "claim_load_logs:p_logs"],
            stdin=subprocess.PIPE)
        # It listens on a free port of its own choosing, so parallel runs do
        # not clash: "... listening on http://127.0.0.1:<port> (key ...)".
        listening = wait_for(lambda: re.search(r"listening on (http://127\.0\.0\.1:(\d+))",
                                                read_file(os.path.join(self.out, "backend.log")))
                             or self.backend.poll() is not None, "the fake backend did not start listening", 30)
        if self.backend.poll() is not None:
            raise Failure("the fake backend ended at start (backend.log)")
        self.backend_url, self.port = listening.group(1), int(listening.group(2))
        log("fake backend at " + self.backend_url)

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
        # What the operator's settings file says before the first start: the
        # street map's tiles come from the backend on 127.0.0.1, so nothing
        # leaves this machine.
        preferences = os.path.join(paths["XDG_CONFIG_HOME"], "Brannoc", "preferences.ini")
        if not os.path.exists(preferences):
            os.makedirs(os.path.dirname(preferences), exist_ok=True)
            with open(preferences, "w") as f:
                f.write("[General]\nmap.streetMapHost=http://127.0.0.1:%d/storage/v1/object/public/streetmap\n"
                        % self.port)
        env.update(paths)
        # The X keyboard library reads past the end of a string the X
        # connection gave it; the sanitizer's strict string check stops the
        # program there before it shows a window (as in the other tests
        # under Xvfb).
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")
        env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            # Qt's own messages name their type, so the log check sees its
            # warnings ("qt.warning: ...") as the logger's.
            "QT_MESSAGE_PATTERN": "qt.%{type}: %{if-category}%{category}: %{endif}%{message}",
            "LANG": "en_US.UTF-8",
            "LIBSERIALPORT_PATH": self.args.serial_library,
            # brannoc-e2e's backend address (a build setting of the real program).
            "BRANNOC_E2E_BACKEND_URL": self.backend_url,
            "BRANNOC_FAKE_SERIAL_PORTS": "ttyUSB0|%s|USB Serial Port|FTDI|FT232R USB UART|SIM00001;"
                                         "ttyUSB1|%s|USB GPS|u-blox|u-blox GNSS receiver|GPS00001"
                                         % (self.module_device, self.gps.device),
        })
        return env

    def start_program(self, arguments=()):
        # Objects of an earlier run are gone: asking them would wait for the
        # bus's time-out.
        self._marking_view = None
        self.runs += 1
        name = "brannoc-%d" % self.runs
        self.brannoc = self.peers.start(name, [self.args.brannoc, *arguments], env=self.program_env(), cwd=self.out)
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
        if label == "failure" and self.ui and self.brannoc and self.brannoc.poll() is None:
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

    # -- the operator's steps --

    def go(self, entry):
        """Opens a page from the side menu."""
        self.program_alive()
        self.ui.click(self.ui.wait("push button", entry, what="side menu entry %r" % entry))

    def settings_tab(self, tab):
        self.go(self.texts["settings"])
        self.ui.click(self.ui.wait("page tab", tab, what="settings tab %r" % tab))

    def step_connect_printer(self):
        combo = self.ui.wait("combo box", what="port choice of the connection page", timeout=60)
        self.ui.click(combo)
        self.ui.click(self.ui.wait("list item", "ttyUSB0", what="port ttyUSB0 in the port choice"))
        self.ui.wait("label", match=r"^Printer v\.\d+$", timeout=30,
                     what="module firmware in the side menu (the module did not connect)")
        self.shot("printer-connected")

    def step_pair(self):
        self.settings_tab("Pairing")
        self.ui.set_text(self.ui.wait("text", "Machine number"), seed.MACHINE_NUMBER)
        self.ui.set_text(self.ui.wait("password text", "Pairing key"), seed.MACHINE_KEY)
        self.ui.click(self.ui.wait("push button", "Pair machine"))
        self.ui.wait("label", seed.MACHINE_EMAIL, timeout=30, what="paired account %s" % seed.MACHINE_EMAIL)
        self.shot("paired")

    def step_first_sync(self):
        self.ui.wait("label", "1 harvest object available offline", timeout=90,
                     what="the end of the first sync (\"1 harvest object available offline\")")
        self.shot("synced")

    def step_choose_object(self):
        self.go("Quorvane")
        self.ui.click(self.ui.wait("push button", "Select Harvest Object"))
        self.ui.click(self.ui.wait("list item", seed.OBJECT_NAME, what="harvest object %r in the selector"
                                   % seed.OBJECT_NAME))
        self.ui.wait("label", seed.OBJECT_NAME, what="the chosen object's dashboard")
        self.ui.wait("page tab", "Quorvane", what="the unique-log marking tab")
        wait_for(self.shown_tag, "no tag in the ID marking view", 30)
        self.shot("object-chosen")

    def in_window(self, role, name):
        """The object in a window of the program other than the main one."""
        app = self.ui.app()
        if app is None:
            return None
        for i in range(1, app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None:
                # Popup menus do not mark their items as showing.
                found = self.ui.find(role, name, within=window, showing_only=False)
                if found is not None:
                    return found
        return None

    def marking_view(self):
        """The ID marking view's tag field and marking list, found once for
        each program run and page (the objects stay while the view lives)."""
        cached = getattr(self, "_marking_view", None)
        if cached is not None:
            try:
                if cached[0].getState().contains(self.ui.pyatspi.STATE_SHOWING):
                    return cached
            except Exception:
                pass
        self._marking_view = None
        app = self.ui.app()
        if app is None:
            return None
        after_label, tag, listing = False, None, None
        for node in self.ui.walk(app):
            try:
                role, name = node.getRoleName(), node.name
            except Exception:
                continue
            if role == "label" and name == "TAG":
                after_label = True
            elif after_label and role == "text" and tag is None:
                tag = node
            elif tag is not None and role == "list":
                listing = node
                break
        if tag is None:
            return None
        self._marking_view = (tag, listing)
        return self._marking_view

    def shown_tag(self):
        """The tag the ID marking view shows, or None."""
        view = self.marking_view()
        if view is None:
            return None
        try:
            asked = time.monotonic()
            text = self.ui.text_of(view[0]).strip() or None
            # The program's UI thread answered: it had read what the GPS
            # receiver sent before the question (both come to its one event
            # loop).
            self.answered.append((asked, time.monotonic()))
            return text
        except Exception:
            self._marking_view = None
            return None

    def newest_listed(self):
        """The tag of the newest marking in the marking list, or None."""
        view = self.marking_view()
        if view is None or view[1] is None:
            self._marking_view = None
            return None
        try:
            first = view[1].getChildAtIndex(0)
            return first.name.split(" | ")[0] if first is not None and first.name else None
        except Exception:
            self._marking_view = None
            return None

    def print_one(self, follow=True):
        """Presses the print hot key and waits until the module printed and
        the ID marking view and the marking list moved on."""
        before = len(self.module_prints())
        shown = wait_for(self.shown_tag, "print %d: no tag in the ID marking view" % (before + 1), 30)
        xdotool(self.display, "key", "ctrl+Tab")
        prints = wait_for(lambda: len(self.module_prints()) > before and self.module_prints(),
                          "print %d: the module printed nothing" % (before + 1), 20)
        printed = prints[-1][1]
        self.pressed_and_printed += 1
        if printed != shown:
            raise Failure("print %d: the module printed tag %s, the ID marking view showed %s"
                          % (before + 1, printed, shown))
        if follow:
            wait_for(lambda: self.shown_tag() not in (None, printed),
                     "print %d: the ID marking view still shows the printed tag %s" % (before + 1, printed), 20)
            wait_for(lambda: self.newest_listed() == printed,
                     "print %d: the marking list does not show marking %s first" % (before + 1, printed), 20)

    def step_print_twenty(self):
        for _ in range(20):
            self.print_one()
        self.shot("twenty-printed")

    # -- the load --

    def backend_calls(self, procedure):
        return read_file(os.path.join(self.out, "backend.log")).count("/rest/v1/rpc/" + procedure)

    def dialog_button(self, role, name=None, match=None, what=None):
        return wait_for(lambda: self.in_window_match(role, name, match), "no %s in a dialog" % (what or name or match),
                        45)

    def in_window_match(self, role, name, match):
        app = self.ui.app()
        if app is None:
            return None
        for i in range(1, app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None:
                found = self.ui.find(role, name, within=window, match=match, showing_only=False)
                if found is not None:
                    return found
        return None

    def step_start_load(self):
        self.go("Quorvane")
        self.ui.click(self.ui.wait("push button", "New load", what="the load panel's New load button"))
        for assortment in ("Saw logs", "Pulp"):
            self.ui.click(self.dialog_button("check box", match="^%s\n" % assortment,
                                             what="assortment %r in the new load dialog" % assortment))
        self.ui.click(self.dialog_button("push button", "Start", what="the new load dialog's Start button"))
        self.ui.wait("check box", match=r"^Saw logs: \d+", what="the active load in the load panel")
        # The program follows the load's track from when its panel shows it.
        self.track_windows.append([time.monotonic(), None])
        wait_for(lambda: self.backend_calls("upsert_forwarder_load") >= 1, "the new load did not reach the backend",
                 20)
        self.shot("load-started")

    def loaded(self, assortment):
        chip = self.ui.find("check box", match=r"^%s: \d+" % assortment)
        if chip is None:
            return 0
        # The chip's name is read again over the bus and may have changed
        # (or be mid-update) since it matched: read it once, and count a
        # name that no longer matches as not yet known.
        found = re.match(r"^%s: (\d+)" % re.escape(assortment), chip.name or "")
        return int(found.group(1)) if found else 0

    def step_pass_piles(self):
        self.gps.set_mode("creep")
        wait_for(lambda: self.loaded("Saw logs") > 0 and self.loaded("Pulp") > 0,
                 "passing the piles slowly claimed no logs of both assortments", 90)
        wait_for(lambda: self.backend_calls("claim_load_logs") >= 1, "no log claims reached the backend", 20)
        self.gps.set_mode("drive")
        self.shot("piles-passed")

    def unload(self, assortment, several):
        self.gps.set_mode("landing")
        wait_for(self.gps.at_landing, "the GPS drive did not reach the landing", 60)
        # Two fixes at the landing reach the program.
        sent = self.gps.sent
        wait_for(lambda: self.gps.sent >= sent + 2, "the GPS receiver stopped", 10)
        self.ui.click(self.ui.wait("push button", "Unloaded", what="the load panel's Unloaded button"))
        if several:
            self.ui.click(self.dialog_button("check box", match="^%s" % assortment,
                                             what="assortment %r in the drop dialog" % assortment))
            self.ui.click(self.dialog_button("push button", "Next", what="the drop dialog's Next button"))
        self.ui.click(self.ui.wait("push button", "That is right", what="the load review's confirm button"))
        drops = self.backend_calls("drop_load_assortments")
        # Until the drop is confirmed the load goes on and its track too.
        self.last_unload_at = time.monotonic()
        self.ui.click(self.dialog_button("push button", match=re.escape(seed.LANDING_NAME),
                                         what="landing %r in the unload dialog" % seed.LANDING_NAME))
        wait_for(lambda: self.backend_calls("drop_load_assortments") > drops,
                 "the drop of %s at the landing did not reach the backend" % assortment, 20)
        self.gps.set_mode("drive")

    # Two steps for exploring by hand (EXPLORE_STEPS=...,review,swedish): the
    # load review of the first drop left open, and the workspace in Swedish.
    def step_review(self):
        self.gps.set_mode("landing")
        wait_for(self.gps.at_landing, "the GPS drive did not reach the landing", 60)
        swedish = self.texts.get("settings") == "Inställningar"
        unloaded, next_, right = ("Lossat", "Nästa", "Stämmer") if swedish else ("Unloaded", "Next", "That is right")
        self.ui.click(self.ui.wait("push button", unloaded, what="the load panel's Unloaded button"))
        self.ui.click(self.dialog_button("check box", match="^Saw logs",
                                         what="assortment 'Saw logs' in the drop dialog"))
        self.ui.click(self.dialog_button("push button", next_, what="the drop dialog's Next button"))
        self.ui.wait("push button", right, what="the load review's confirm button")
        self.shot("review")

    # The setting proposals' banner over the pages (EXPLORE_STEPS=proposals,...
    # seeds the backend with them).
    def step_proposals(self):
        swedish = self.texts.get("settings") == "Inställningar"
        self.ui.wait("push button", "Godkänn alla" if swedish else "Approve all",
                     what="the setting proposals' banner", timeout=60)
        self.shot("proposals")

    def step_swedish(self):
        self.settings_tab("Language")
        self.ui.click(self.ui.wait("check box", "Swedish", what="the Swedish language choice"))
        self.ui.wait("push button", "Inställningar", what="the side menu in Swedish")
        self.texts = {"settings": "Inställningar"}
        self.go("Quorvane")
        self.shot("swedish-workspace")

    def step_unload_at_landing(self):
        self.unload("Saw logs", several=True)
        self.shot("unloaded-saw-logs")

    def step_finish_load(self):
        self.go("Quorvane")
        self.ui.wait("check box", match=r"^Pulp: \d+", what="the load with Pulp on board after the restart", timeout=30)
        self.track_windows.append([time.monotonic(), None])
        self.unload("Pulp", several=False)
        self.ui.wait("push button", "New load", what="the load panel without a load (the load finished)")
        self.shot("load-finished")

    def step_hpr_page(self):
        """The HPR page's grid shows the chosen object in a cell of its own,
        named in the cell's bar."""
        self.go("HPR")
        tabs = self.ui.wait("page tab list", what="the HPR page's tabs", timeout=20)
        page = tabs.parent
        self.ui.wait("label", seed.OBJECT_NAME, within=page, timeout=30,
                     what="harvest object %r in the HPR page's grid" % seed.OBJECT_NAME)
        self.shot("hpr")

    def step_gps_page(self):
        """The GPS tab of the settings shows the receiver on ttyUSB1 connected
        (its button offers to disconnect)."""
        self.settings_tab("GPS")
        self.ui.wait("push button", "Disconnect", timeout=30, what="the GPS tab's Disconnect button (GPS connected)")
        self.ui.wait(match=r"ttyUSB1", timeout=10, what="the GPS receiver's port ttyUSB1 on the GPS tab")
        self.shot("gps")

    def orthophoto_tiles_served(self):
        return read_file(os.path.join(self.out, "backend.log")).count("/storage/v1/object/authenticated/orthophoto/")

    def step_map_orthophoto(self):
        """The map card shows the backend's orthophoto where it has coverage:
        the program fetched the photo's tiles from the backend, and the card's
        map on the screen is covered with the photo's colours."""
        self.go("Quorvane")
        layers = self.ui.wait("push button", "Layers", what="the map card's layer button", timeout=60)
        wait_for(lambda: self.orthophoto_tiles_served() >= 4,
                 "the map card fetched no orthophoto tiles from the backend", 30)
        share = 0.0

        def photo_shown():
            nonlocal share
            share = photo_share(self.framebuffer)
            return share >= PHOTO_SHARE

        try:
            wait_for(photo_shown, "", 30)
        except Failure:
            self.shot("map-without-orthophoto")
            raise Failure("the map card does not show the orthophoto: %.1f %% of the screen has the photo's "
                          "colours in all six shades, %.0f %% expected (%d tiles fetched)"
                          % (share * 100, PHOTO_SHARE * 100, self.orthophoto_tiles_served()))
        self.shot("map-orthophoto")
        log("the map card shows the orthophoto (%.0f %% of the screen, %d tiles fetched)"
            % (share * 100, self.orthophoto_tiles_served()))

        # The layer menu offers the base maps; the street map ("Default",
        # from the backend's street-map bucket, which has no tiles here)
        # takes the photo's place, and choosing the photo again brings it back.
        self.choose_layer(layers, "Default")
        wait_for(lambda: self.street_tiles_asked() > 0, "the street map asked the backend for no tiles", 30)
        wait_for(lambda: photo_share(self.framebuffer) == 0.0,
                 "the map card still shows the orthophoto after choosing the street map", 30)
        self.shot("map-street")
        self.choose_layer(layers, "Aerial photo (Sweden)")
        wait_for(photo_shown, "the map card does not show the orthophoto again after choosing it", 30)
        self.shot("map-orthophoto-again")

    def street_tiles_asked(self):
        return read_file(os.path.join(self.out, "backend.log")).count("/storage/v1/object/public/streetmap/")

    LAYER_ENTRIES = ["Aerial photo (Sweden)", "Aerial photo (Germany)", "Default", "Blackout"]

    def choose_layer(self, button, entry):
        """Opens the map card's layer menu, checks that it offers the base
        maps and the overlays, and chooses `entry`."""
        menu = self.ui.open_popup(button)

        def items():
            """The menu's entries by name, each with its centre on the
            screen (None while the bus does not answer)."""
            found = {}
            try:
                for i in range(menu.childCount):
                    child = menu.getChildAtIndex(i)
                    if child is not None and child.getRoleName() == "menu item":
                        found[child.name] = self.ui.center(child)
            except Exception:
                return None
            return found if len(found) > len(self.LAYER_ENTRIES) else None
        offered = wait_for(items, "the layer menu offers fewer than %d entries" % (len(self.LAYER_ENTRIES) + 1), 30)
        missing = [name for name in self.LAYER_ENTRIES if name not in offered]
        if missing:
            raise Failure("the layer menu lacks %s; it offers %s" % (", ".join(missing), ", ".join(offered)))
        self.shot("layer-menu")
        x, y = offered[entry]
        xdotool(self.display, "mousemove", str(x), str(y), "click", "1")
        wait_for(lambda: not self.ui.showing(menu), "the layer menu stayed open after choosing %r" % entry, 20)

    def step_language(self):
        self.settings_tab("Language")
        self.ui.click(self.ui.wait("check box", "Swedish", what="the Swedish language choice"))
        self.ui.wait("push button", "Inställningar", what="the side menu in Swedish")
        self.shot("swedish")
        self.texts = {"settings": "Inställningar"}
        self.ui.wait("label", "Språk", what="the language tab in Swedish")
        self.ui.click(self.ui.wait("check box", "Engelska", what="the English language choice in Swedish"))
        self.ui.wait("push button", "Settings", what="the side menu in English again")
        self.texts = {"settings": "Settings"}
        self.shot("english")

    def step_kill_mid_burst(self):
        self.go("Quorvane")
        self.print_one()
        self.print_one()
        before = len(self.module_prints())
        xdotool(self.display, "key", "ctrl+Tab")
        # The third print of the burst is on its way: the program dies now.
        self.killed_at = time.monotonic()
        os.kill(self.brannoc.pid, signal.SIGKILL)
        self.brannoc.wait()
        self.peers.forget(self.brannoc)
        prints = self.module_prints()
        # A print whose marking the program may not have completed or sent.
        self.in_flight_tag = prints[before][1] if len(prints) > before else None
        self.shot("killed")
        log("killed brannoc in a print burst after %d prints" % before)
        self.start_program()
        self.shot("restarted")

    def step_after_restart(self):
        # The saved port connects again, the chosen object comes back.
        self.ui.wait("label", match=r"^Printer v\.\d+$", timeout=60, what="module firmware after the restart")
        self.go("Quorvane")
        self.ui.wait("label", seed.OBJECT_NAME, what="the chosen object after the restart", timeout=30)
        for _ in range(3):
            self.print_one()
        self.shot("printed-after-restart")

    def unsent_rows(self):
        """Outbox rows not sent yet, by table (None when the database cannot
        be read at the moment)."""
        try:
            db = sqlite3.connect("file:%s?mode=ro" % self.database(), uri=True, timeout=5)
            try:
                rows = {table: db.execute("SELECT count(*) FROM %s WHERE synced_at IS NULL" % table).fetchone()[0]
                        for table in OUTBOX_TABLES}
                rows.update({table: db.execute("SELECT count(*) FROM %s" % table).fetchone()[0]
                             for table in DELETED_WHEN_SENT})
                return rows
            finally:
                db.close()
        except sqlite3.Error:
            return None

    def step_final_drain(self):
        def drained():
            rows = self.unsent_rows()
            return rows is not None and not any(rows.values())
        try:
            wait_for(drained, "outbox rows still unsent", 60)
        except Failure:
            pass  # check_outbox names them
        self.check_outbox()
        # Signing out clears the forwarding tables: the load's track is read
        # now, once the program stored all of it (its journal beside the
        # database is gone when no point is left unstored).
        wait_for(lambda: not self.track_journals(), "the load's track journal is still there: points not stored", 30)
        self.track = self.stored_track()

    def step_sign_out(self):
        self.settings_tab("Pairing")
        self.ui.click(self.ui.wait("push button", "Unpair"))
        dialog_button = wait_for(lambda: self.in_window("push button", "Unpair"),
                                 "no Unpair button in the confirmation dialog", 20)
        self.ui.click(dialog_button)
        self.ui.wait("label", "Not paired", timeout=30, what="the pairing page signed out (\"Not paired\")")
        self.shot("signed-out")

    def prepare(self):
        self.texts = {"settings": "Settings"}
        # Presses of the print key whose print the module made, as the shift
        # saw them one by one (the burst's last press is not counted).
        self.pressed_and_printed = 0
        self.local_markings = []
        self.in_flight_tag = None
        self.killed_at = None
        self.answered = []  # (asked, answered) of the ID marking view's tag readings
        self.last_unload_at = None
        self.track = None
        # [from, to] (monotonic) of the stretches in which the program
        # followed the load: every fix sent then must be on its track.
        self.track_windows = []
        # The short list of warning lines the shift causes on purpose, each
        # with its reason.
        self.allowed_log_lines = [
            # The first start has no saved state.
            r"No saved state found, creating new state",
            # The simulated module answers the diagnostics request with no
            # data (the simulator program is given no diagnostics answer).
            r"Connection: the module did not give its diagnostics: diagnostics layout \?, 0 bytes",
            # After the kill in the print burst the module may still be busy
            # with the burst's last frame when the restarted program first
            # pings it: the ping goes again.
            r"Device did not respond: resending frame: CommandMessage\(commandId: QuarnelCommandId\.PING, payload: "
            r"\[\]\)",
            # The printer settings are sent on a schedule of their own (every
            # 5 minutes), not drained with the other outboxes: signing out
            # keeps those changed since the last pass for the next sign-in.
            # A kept row of any other outbox is a fault.
            r"sign-out kept \d+ unsent outbox rows for the next sign-in: KeptOutboxRows\(controlMeasurements: 0, "
            r"logMatchCriteria: 0, markings: 0, settings: \d+, assortmentGroupObjects: 0, landings: 0, "
            r"forwarderLoads: 0\)",
            # Qt's accessibility bridge, when this runner's walk of the tree
            # asks a table view for cells it counted among its children but
            # cannot give: the runner's questions, not the program's work.
            r"^qt\.warning: QAccessibleTable::child: Invalid index at: \d+ \d+$",
        ]

    def run(self):
        self.prepare()
        self.start_peers()
        self.start_program()
        steps = [self.step_connect_printer, self.step_pair, self.step_first_sync, self.step_choose_object,
                 self.step_print_twenty, self.step_start_load, self.step_pass_piles, self.step_unload_at_landing,
                 self.step_map_orthophoto, self.step_hpr_page, self.step_gps_page, self.step_language,
                 self.step_kill_mid_burst, self.step_after_restart, self.step_finish_load,
                 self.step_final_drain, self.step_sign_out]
        for step in steps:
            begun = time.monotonic()
            step()
            log("%s: done in %.1f s" % (step.__name__[len("step_"):], time.monotonic() - begun))
        self.program_alive()
        self.stop_program()
        self.backend.stdin.close()
        self.backend.wait(timeout=30)
        self.check_markings()
        self.check_load()
        self.check_track()
        self.check_logs()

    def stop_program(self):
        """The cab computer shuts down: SIGTERM. The program runs the shut-down
        of a closed window (the backend client's work ends and its database
        closes) and ends with 0."""
        self.brannoc.send_signal(signal.SIGTERM)
        try:
            code = self.brannoc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("brannoc did not end within 30 s of SIGTERM (brannoc-%d.log)" % self.runs)
        text = re.sub(r"\x1b\[[0-9;]*m", "", read_file(os.path.join(self.out, "brannoc-%d.log" % self.runs)))
        missing = [line for line in ("shut-down: SIGTERM received", "shut-down: backend client: done",
                                     "shut-down: done") if line not in text]
        if code != 0 or missing:
            raise Failure("brannoc ended with code %d after SIGTERM; its log lacks %s (brannoc-%d.log)"
                          % (code, ", ".join(repr(m) for m in missing) or "nothing", self.runs))
        if os.path.exists(self.database() + "-journal"):
            raise Failure("brannoc left its database with the journal of an unfinished transaction")
        log("brannoc ran its shut-down on SIGTERM and ended with 0")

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
        """Every text the module printed is one marking: stored once in the
        program's database and once in the backend, with its tag and position;
        neither holds a marking the module did not print (but the one the
        program recorded in the burst it was killed in, before its print)."""
        prints = self.module_prints()
        tags = [tag for _, tag in prints]
        problems = []
        duplicates = sorted({t for t in tags if tags.count(t) > 1})
        if duplicates:
            problems.append("tags printed more than once: " + ", ".join(duplicates))
        # The shift's own count: each print it waited for, and the burst's
        # last press, which printed or not before the kill.
        expected = self.pressed_and_printed + (1 if self.in_flight_tag is not None else 0)
        if len(prints) != expected:
            problems.append("the module printed %d texts, the shift's presses made %d" % (len(prints), expected))

        local = {}
        for marking_id, tag in self.local_markings:
            local.setdefault(tag, []).append(marking_id)
        rows, calls, _ = self.backend_markings()
        backend = {}
        for row in rows.values():
            backend.setdefault(row.get("p_marking_row_2"), []).append(row)
        for tag in sorted(set(tags)):
            if len(local.get(tag, [])) != 1:
                problems.append("printed marking %s is in the local database %d times" % (tag, len(local.get(tag, []))))
            found = backend.get(tag, [])
            if len(found) != 1:
                problems.append("printed marking %s is in the backend %d times" % (tag, len(found)))
            if not found:
                continue
            row = found[0]
            if local.get(tag) and row.get("p_id") not in local[tag]:
                problems.append("marking %s has id %s in the backend, %s in the local database"
                                % (tag, row.get("p_id"), local[tag]))
            if row.get("p_harvest_object_id") != seed.HARVEST_OBJECT_ID:
                problems.append("marking %s has harvest object %s" % (tag, row.get("p_harvest_object_id")))
            lat, lon = row.get("p_latitude"), row.get("p_longitude")
            if not isinstance(lat, (int, float)) or not isinstance(lon, (int, float)) or not seed.near_object(lat, lon):
                problems.append("marking %s has no position on the object (%s, %s)" % (tag, lat, lon))
            if not row.get("p_marking_completed_at") and tag != self.in_flight_tag:
                problems.append("marking %s is in the backend without its completion time" % tag)
        # The marking recorded when the program was killed may have been
        # recorded before its print: it is stored and sent without a
        # completion time, as recorded; at most that one.
        unprinted = sorted((set(backend) | set(local)) - set(tags))
        in_flight = [t for t in unprinted if t in backend and not backend[t][0].get("p_marking_completed_at")]
        for tag in unprinted:
            if tag not in in_flight[:1] or self.in_flight_tag is not None:
                where = " and ".join(w for w, held in (("the local database", local), ("the backend", backend))
                                     if tag in held)
                problems.append("%s holds marking %s that the module never printed" % (where, tag))
        if problems:
            raise Failure("; ".join(problems))
        log("%d texts printed (%d presses waited for), each stored once locally and once in the backend with its "
            "tag and position (%d calls)" % (len(tags), self.pressed_and_printed, calls))

    def check_load(self):
        with open(self.backend_dump) as f:
            dump = json.load(f)
        calls = {}
        for request in dump["requests"]:
            if request["path"].startswith("/rest/v1/rpc/"):
                calls.setdefault(request["path"][len("/rest/v1/rpc/"):], []).append(request["body"])
        loads = {body.get("p_id") for body in calls.get("upsert_forwarder_load", [])}
        problems = []
        if len(loads) != 1:
            problems.append("the backend got %d loads, 1 expected" % len(loads))
        load = next(iter(loads), None)
        claimed = {(log.get("machine_id"), log.get("object_key"), log.get("stem_number"), log.get("log_key"))
                   for body in calls.get("claim_load_logs", []) if body.get("p_forwarder_load_id") == load
                   for log in body.get("p_logs", [])}
        released = {(log.get("machine_id"), log.get("object_key"), log.get("stem_number"), log.get("log_key"))
                    for body in calls.get("release_load_logs", []) if body.get("p_forwarder_load_id") == load
                    for log in body.get("p_logs", [])}
        if not claimed - released:
            problems.append("the load has no log claims in the backend")
        if any(key[0] != seed.MACHINE_ID or key[1] != seed.OBJECT_KEY for key in claimed):
            problems.append("claims name logs of another machine or object")
        dropped = {}
        for body in calls.get("drop_load_assortments", []):
            if body.get("p_forwarder_load_id") == load:
                for key in body.get("p_assortment_keys", []):
                    dropped.setdefault(key, set()).add(body.get("p_landing_id"))
        if len(dropped) != 2 or any(landings != {seed.LANDING_ID} for landings in dropped.values()):
            problems.append("the load's drops in the backend are %s; both assortments at %s expected"
                            % (sorted((k, sorted(map(str, v))) for k, v in dropped.items()), seed.LANDING_ID))
        if problems:
            raise Failure("; ".join(problems))
        log("the load is in the backend with %d claimed logs and both assortments dropped at the landing"
            % len(claimed - released))

    def track_journals(self):
        folder = os.path.dirname(self.database())
        return [f for f in os.listdir(folder) if f.startswith("forwarder-track-")]

    def stored_track(self):
        """The load's id and its track's points as the local database holds
        them."""
        db = sqlite3.connect("file:%s?mode=ro" % self.database(), uri=True, timeout=10)
        try:
            loads = [r[0] for r in db.execute("SELECT id FROM forwarder_load")]
            if len(loads) != 1:
                raise Failure("the local database holds %d loads, 1 expected" % len(loads))
            rows = db.execute("SELECT points FROM forwarder_load_track WHERE forwarder_load_id = ?",
                              (loads[0],)).fetchall()
        finally:
            db.close()
        if not rows or not rows[0][0]:
            raise Failure("the local database holds no track for load %s" % loads[0])
        try:
            points = [(float(p[0]), float(p[1])) for p in json.loads(rows[0][0])]
        except (ValueError, TypeError, IndexError) as e:
            raise Failure("the track of load %s in the local database cannot be read: %s" % (loads[0], e))
        return loads[0], points

    def check_track(self):
        """Every fix the receiver sent while the program followed the load
        (before the kill: those it had read more than a second before it) is
        on the load's stored track, unless it lay under 3 m from the track's
        last point before it (the track keeps points at least 3 m apart).

        The stored points are a subsequence of the fixes: each is matched to
        the first fix after the previous point's fix at its position. A fix
        in a followed stretch that lies 3 m or more from the last stored
        point before it was taken by the program and then lost."""
        load, points = self.track
        fixes = list(self.gps.fixes)
        # The program keeps what the sentences carry; the stored point is the fix.
        precision = 0.05
        matched, unmatched, at = [], [], 0
        for point in points:
            i = at
            while i < len(fixes) and flat_metres(fixes[i][2:], point) > precision:
                i += 1
            if i == len(fixes):
                unmatched.append(point)
                continue
            matched.append((i, point))
            at = i
        problems = ["track point %d at %.6f,%.6f is not a position the receiver sent (in order)"
                    % (points.index(p) + 1, p[0], p[1]) for p in unmatched[:5]]
        windows = [list(w) for w in self.track_windows]
        if windows and self.killed_at is not None:
            # Before the kill: the fixes the program had surely taken more
            # than a second before it, i.e. those sent before a question its
            # UI thread answered more than a second before the kill.
            windows[0][1] = max([asked for asked, answered in self.answered if answered < self.killed_at - 1.0],
                                default=None)
        if len(windows) > 1:
            windows[-1][1] = self.last_unload_at
        # What was compared, for a look after a failure.
        with open(os.path.join(self.out, "track.json"), "w") as f:
            json.dump({"load": load, "stored": points, "windows": windows, "killed_at": self.killed_at,
                       "fixes": [(t, w.isoformat(), la, lo) for t, w, la, lo in fixes],
                       "matched_fix": [i for i, _ in matched]}, f, indent=1)
        checked, before_kill, missing = 0, 0, []
        for index, (sent_at, when, lat, lon) in enumerate(fixes):
            if not any(start is not None and end is not None and start <= sent_at < end for start, end in windows):
                continue
            checked += 1
            if self.killed_at is not None and sent_at < self.killed_at:
                before_kill += 1
            before = [point for i, point in matched if i <= index]
            if before and flat_metres(before[-1], (lat, lon)) < 3.0 + 0.05:
                continue
            missing.append("track point %s at %.4f,%.4f is not stored" % (when.strftime("%H:%M:%S"), lat, lon))
        if missing:
            problems += missing[:10] + (["and %d more" % (len(missing) - 10)] if len(missing) > 10 else [])
        if problems:
            raise Failure("load %s: " % load + "; ".join(problems))
        if checked < 20 or (self.killed_at is not None and before_kill < 10):
            raise Failure("only %d fixes (%d before the kill) were sent while the program followed the load; the "
                          "track check needs more" % (checked, before_kill))
        log("the load's track holds %d points; every one of %d fixes sent while it was followed is on it "
            "(%d before the kill, up to %.1f s before it)"
            % (len(points), checked, before_kill, self.killed_at - windows[0][1] if self.killed_at else 0))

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
            for table in OUTBOX_TABLES + DELETED_WHEN_SENT:
                if table not in tables:
                    unsent.append("%s: no such table" % table)
                    continue
                where = "" if table in DELETED_WHEN_SENT else " WHERE synced_at IS NULL"
                count = db.execute("SELECT count(*) FROM %s%s" % (table, where)).fetchone()[0]
                if count:
                    unsent.append("%s: %d" % (table, count))
            # The markings as the program stored them: (id, tag).
            self.local_markings = db.execute(
                "SELECT id, marking_row_2 FROM harvest_object_unique_printer_mark").fetchall()
        finally:
            db.close()
        if unsent:
            raise Failure("outbox rows left unsent after the final drain: " + ", ".join(unsent))
        log("no outbox row left unsent (%d markings in the local database)" % len(self.local_markings))

    def check_logs(self):
        """No warning, error, critical or fatal line in the program's logs (its
        own logger's and Qt's), nor a sanitizer's report, but those on the
        allowed list."""
        problems = []
        for run in range(1, self.runs + 1):
            text = read_file(os.path.join(self.out, "brannoc-%d.log" % run))
            for line in text.split("\n"):
                clean = re.sub(r"\x1b\[[0-9;]*m", "", line)
                if not re.search(LOG_PROBLEM, clean):
                    continue
                if any(re.search(p, clean) for p in self.allowed_log_lines):
                    continue
                problems.append("brannoc-%d.log: %s" % (run, clean.strip()[:200]))
        if problems:
            raise Failure("unexpected warning or error lines in the program's log:\n  " + "\n  ".join(problems[:20]))
        log("the program's log holds no unexpected warning or error line")


def tools_refusal():
    """The exit status of a run that cannot start for want of tools (a skip
    when SKIP_VARIABLE asks for one), after saying which; none when every
    tool is there."""
    missing = missing_tools()
    if not missing:
        return None
    if os.environ.get(SKIP_VARIABLE) == "1":
        print("e2e: skipped as %s=1 asks, not installed: %s" % (SKIP_VARIABLE, ", ".join(missing)))
        return SKIPPED
    print("e2e: FAILED: not installed: %s (scripts/install-deps.sh installs them; %s=1 skips the run "
          "on a machine without them)" % (", ".join(missing), SKIP_VARIABLE))
    return 1


def report_failure(failure, started, out, shot, kept):
    """Tells how a run failed, after a last picture (`shot`), and gives the
    exit status. A Failure names what is missing; anything else is the
    runner's own fault and is shown with its traceback."""
    if not isinstance(failure, Failure):
        import traceback
        traceback.print_exc()
    try:
        shot("failure")
    except Exception:
        pass
    print("e2e: FAILED after %.0f s: %s" % (time.monotonic() - started, failure), flush=True)
    print("e2e: %s in %s" % (kept, out), flush=True)
    return 1


def scenario_parser(doc):
    """The command line every scenario takes: the program, the peers, the
    serial library, the key and the folder for logs and pictures."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    for name in ("--brannoc", "--backend", "--simulator", "--serial-library", "--key", "--out"):
        parser.add_argument(name, required=True)
    return parser


def run_scenario(args, make, play, end):
    """Runs one scenario the way each runner does: refused for want of
    tools, into a fresh `args.out`, the run made by `make(args)` and played
    by `play(run)`, its pass or its failure told (with a last picture), and
    `end(run)` whatever happened. Gives the exit status."""
    refused = tools_refusal()
    if refused is not None:
        return refused
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    run = make(args)
    started = time.monotonic()
    try:
        play(run)
        log("passed in %.0f s" % (time.monotonic() - started))
        return 0
    except Exception as failure:
        return report_failure(failure, started, args.out, run.shot, "logs and screenshots")
    finally:
        end(run)


def main():
    parser = scenario_parser(__doc__)
    parser.add_argument("--explore", action="store_true",
                        help="start the peers and the program, then wait until standard input ends")
    args = parser.parse_args()

    refused = tools_refusal()
    if refused is not None:
        return refused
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
            steps = [name.strip() for name in os.environ.get("EXPLORE_STEPS", "").split(",") if name.strip()]
            shift.proposals = "proposals" in steps
            shift.prepare()
            shift.start_peers()
            shift.start_program()
            for step in (shift.step_connect_printer, shift.step_pair, shift.step_first_sync, shift.step_choose_object):
                step()
            # More of the shift's steps first (EXPLORE_STEPS=start_load,pass_piles).
            for name in steps:
                getattr(shift, "step_" + name)()
            with open(os.path.join(args.out, "explore.json"), "w") as f:
                json.dump({"DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
                           "DISPLAY": shift.display, "pid": shift.brannoc.pid, "backend": shift.backend_url}, f)
            log("exploring; Enter takes a picture of the screen into %s, the end of standard input (Ctrl+D) "
                "stops" % args.out)
            for _ in sys.stdin:
                shift.shot("explore")
                log("picture %02d-explore.png taken" % shift.stage)
            return 0
        shift.run()
        log("passed in %.0f s" % (time.monotonic() - started))
        return 0
    except Exception as failure:
        return report_failure(failure, started, args.out, shift.shot, "logs, screenshots and dumps")
    finally:
        shift.stop()


if __name__ == "__main__":
    sys.exit(main())
