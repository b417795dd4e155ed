// A stand-in for libserialport over pseudo-terminals, loaded by tests through
// LIBSERIALPORT_PATH. libserialport finds ports through sysfs and so cannot
// see pseudo-terminals; this library lists the ports a test declares (with
// USB descriptors), opens their pseudo-terminals, records the configuration
// it was given, waits for receive events, reads and writes without blocking,
// and can make a port vanish as a pulled adapter does. A pulled USB adapter
// leaves a hung-up terminal behind: it always reports itself ready, reads
// give nothing (end of file), and the query for waiting bytes and every
// write fail with an input/output error.
//
// Tests steer it through the fake_sp_* functions (see fake_serial_ports.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <libserialport.h>

namespace {

// One declared port. The registry and each sp_port made from it share the state, so an open handle
// still has valid state after its port has left the listing.
struct PortState {
  std::string name;
  std::string device;
  std::string description, manufacturer, product, serial;
  std::atomic<bool> unplugged{false};
  int wakeFd = -1;  // readable once the port is unplugged
  // The configuration last applied.
  int baud = -1, bits = -1, parity = -1, stopbits = -1, flow = -1;

  ~PortState() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
};

// The mutex guards the list and the counter. `find` does not lock, so its callers hold the mutex.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<PortState>> ports;  // listing order
  int descriptorReads = 0;

  std::shared_ptr<PortState> find(const std::string& name) {
    for (auto& p : ports) {
      if (p->name == name) return p;
    }
    return nullptr;
  }
};

// Descriptor texts may be null and are stored as empty; `textOrNull` turns them back into null for
// the caller. `name` and `device` must not be null.
std::shared_ptr<PortState> newPort(const char* name, const char* device, const char* description,
                                   const char* manufacturer, const char* product, const char* serial) {
  auto state = std::make_shared<PortState>();
  state->name = name;
  state->device = device;
  state->description = description ? description : "";
  state->manufacturer = manufacturer ? manufacturer : "";
  state->product = product ? product : "";
  state->serial = serial ? serial : "";
  // The counter starts at zero, so the descriptor is not readable until the unplug writes to it.
  state->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return state;
}

// Ports another process offers (the module simulator program started beside
// the application): BRANNOC_FAKE_SERIAL_PORTS holds entries separated by ";",
// each "name|device|description|manufacturer|product|serial" (the fields
// after the device may be left out).
void declareFromEnvironment(Registry& r) {
  const char* text = std::getenv("BRANNOC_FAKE_SERIAL_PORTS");
  if (!text) return;
  std::string all(text);
  std::size_t start = 0;
  // Each pass takes one entry. At the last one `end` is the text's size, so `start` becomes size +
  // 1 and the loop ends.
  while (start <= all.size()) {
    std::size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::vector<std::string> fields;
    std::size_t from = start;
    // Running while `from <= end` keeps an empty last field: "a|b|" gives "a", "b" and "".
    while (from <= end) {
      std::size_t bar = all.find('|', from);
      // A bar beyond `end` belongs to the next entry, so this field stops at the entry's end.
      if (bar == std::string::npos || bar > end) bar = end;
      fields.push_back(all.substr(from, bar - from));
      from = bar + 1;
    }
    // An entry without both a name and a device is passed over, which also covers the empty piece
    // after a closing ";".
    if (fields.size() >= 2 && !fields[0].empty() && !fields[1].empty()) {
      // Pads left-out fields with empty texts so that the indexes up to 5 exist, and drops surplus
      // ones.
      fields.resize(6);
      r.ports.push_back(newPort(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str(),
                                fields[4].c_str(), fields[5].c_str()));
    }
    start = end + 1;
  }
}

Registry& registry() {
  static Registry r;
  // Initialised once, on the first call, so the environment is read a single time. Ports declared
  // there do not come back after `fake_sp_reset`.
  static const bool declared = (declareFromEnvironment(r), true);
  (void)declared;
  return r;
}

// Told of every configuration applied to an open port (name and baud rate),
// on the thread that applies it, so a simulated device can answer only at
// its own rate.
using ConfigureHook = void (*)(void* user, const char* name, int baud);
std::atomic<ConfigureHook> gConfigureHook{nullptr};
std::atomic<void*> gConfigureUser{nullptr};

// The last error of each thread, like libserialport's (errno). Kept in
// static TLS: LeakSanitizer of this toolchain can crash at exit while it
// scans the dynamic TLS of a library loaded with dlopen, as this one is.
constexpr std::size_t kErrorSize = 128;  // static TLS space for dlopen is small
__attribute__((tls_model("initial-exec"))) thread_local char tLastError[kErrorSize];
__attribute__((tls_model("initial-exec"))) thread_local int tLastErrno = 0;

// Stores the error for the calling thread and returns the failure code, so callers can report and
// leave in one statement. Text beyond 127 bytes is cut. Paths that return SP_ERR_ARG directly
// leave the previous error in place.
sp_return fail(const std::string& message, int err = EIO) {
  std::snprintf(tLastError, kErrorSize, "%s", message.c_str());
  tLastErrno = err;
  return SP_ERR_FAIL;
}

// An absent descriptor is reported as null, as libserialport does. The pointer borrows from
// `text`, so it lasts only as long as that string.
const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

// The library's header leaves this type opaque, so its layout is free here. `fd` is -1 while the
// port is closed, which the functions below use as the test for an open port.
struct sp_port {
  std::shared_ptr<PortState> state;
  std::string name;
  int fd = -1;
};

// A value of -1 means "not set", and `sp_set_config` then leaves that setting of the port as it
// was.
struct sp_port_config {
  int baud = -1, bits = -1, parity = -1, stopbits = -1, flow = -1;
};

extern "C" {

// ---- test control ----

__attribute__((visibility("default"))) void fake_sp_declare_port(const char* name, const char* device,
                                                                  const char* description, const char* manufacturer,
                                                                  const char* product, const char* serial) {
  auto state = newPort(name, device, description, manufacturer, product, serial);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Declaring a name again replaces the earlier port and moves it to the end of the listing.
  // Handles made from the old one keep the old state.
  std::erase_if(r.ports, [&](const auto& p) { return p->name == state->name; });
  r.ports.push_back(std::move(state));
}

// Only takes the port off the listing. Handles already open go on working and no waiter is woken,
// unlike with `fake_sp_unplug`.
__attribute__((visibility("default"))) void fake_sp_remove_port(const char* name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.ports, [&](const auto& p) { return p->name == name; });
}

__attribute__((visibility("default"))) void fake_sp_unplug(const char* name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto state = r.find(name)) {
    // The flag is set before the wake-up, so a thread that `sp_wait` releases because of it finds
    // the port unplugged when it goes on to read.
    state->unplugged = true;
    const std::uint64_t one = 1;
    // An eventfd takes eight-byte writes. Nothing reads the counter back, so the descriptor stays
    // readable and each later `sp_wait` on this port returns at once, as on a hung-up terminal.
    [[maybe_unused]] auto ignored = ::write(state->wakeFd, &one, sizeof one);
  }
  std::erase_if(r.ports, [&](const auto& p) { return p->name == name; });
}

__attribute__((visibility("default"))) int fake_sp_port_config(const char* name, int* baud, int* bits, int* parity,
                                                                int* stopbits, int* flow) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto state = r.find(name);
  // An unplugged or removed port is no longer listed and gives -1 too, with the outputs untouched.
  // For a listed port, settings never applied read as -1.
  if (!state) return -1;
  *baud = state->baud;
  *bits = state->bits;
  *parity = state->parity;
  *stopbits = state->stopbits;
  *flow = state->flow;
  return 0;
}

// Counts calls of `sp_get_port_description` with a port; the manufacturer, product and serial
// getters do not add to it.
__attribute__((visibility("default"))) int fake_sp_descriptor_reads() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.descriptorReads;
}

__attribute__((visibility("default"))) void fake_sp_set_configure_hook(ConfigureHook hook, void* user) {
  // The user pointer is stored first, so a thread that sees the new hook also sees the pointer
  // that goes with it.
  gConfigureUser = user;
  gConfigureHook = hook;
}

// Clears the ports and the counter but leaves the configure hook set. Handles still held keep
// their own state.
__attribute__((visibility("default"))) void fake_sp_reset() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.ports.clear();
  r.descriptorReads = 0;
}

// ---- libserialport ----

sp_return sp_get_port_by_name(const char* portname, sp_port** port_ptr) {
  if (!port_ptr) return SP_ERR_ARG;
  *port_ptr = nullptr;
  if (!portname) return SP_ERR_ARG;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto state = r.find(portname);
  if (!state) return fail(std::string("no such port: ") + portname, ENOENT);
  *port_ptr = new sp_port{state, state->name, -1};
  return SP_OK;
}

// Closes a port that is still open, so freeing without `sp_close` does not leak the descriptor.
void sp_free_port(sp_port* port) {
  if (!port) return;
  if (port->fd >= 0) ::close(port->fd);
  delete port;
}

sp_return sp_list_ports(sp_port*** list_ptr) {
  if (!list_ptr) return SP_ERR_ARG;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // The extra slot, zeroed by calloc, is the null that ends the list; with no ports declared the
  // list is just that null. `sp_free_port_list` relies on it to stop.
  auto** list = static_cast<sp_port**>(std::calloc(r.ports.size() + 1, sizeof(sp_port*)));
  for (std::size_t i = 0; i < r.ports.size(); ++i) list[i] = new sp_port{r.ports[i], r.ports[i]->name, -1};
  *list_ptr = list;
  return SP_OK;
}

void sp_free_port_list(sp_port** ports) {
  if (!ports) return;
  for (sp_port** p = ports; *p; ++p) sp_free_port(*p);
  std::free(ports);
}

sp_return sp_open(sp_port* port, sp_mode) {
  if (!port) return SP_ERR_ARG;
  if (port->fd >= 0) return fail("port already open", EBUSY);
  if (port->state->unplugged) return fail("No such device", ENODEV);
  // The mode is ignored and the terminal opened for both directions. O_NONBLOCK makes reads and
  // writes return at once, and O_NOCTTY keeps the terminal from becoming the process's controlling
  // one.
  const int fd = ::open(port->state->device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::string("open failed: ") + std::strerror(errno), errno);
  port->fd = fd;
  return SP_OK;
}

// Drops what was received and not read, as a port's input buffer is.
sp_return sp_flush(sp_port* port, sp_buffer buffers) {
  if (!port || port->fd < 0) return SP_ERR_ARG;
  // Only the input side is acted on; a request to flush output alone succeeds without doing
  // anything.
  if ((buffers & SP_BUF_INPUT) && ::tcflush(port->fd, TCIFLUSH) != 0) {
    return fail(std::string("tcflush failed: ") + std::strerror(errno), errno);
  }
  return SP_OK;
}

sp_return sp_close(sp_port* port) {
  if (!port || port->fd < 0) return SP_ERR_ARG;
  ::close(port->fd);
  port->fd = -1;
  return SP_OK;
}

// The open descriptor of the pseudo-terminal, which callers lock as they
// would a real device; -1 while closed.
sp_return sp_get_port_handle(const sp_port* port, void* result_ptr) {
  if (!port || !result_ptr) return SP_ERR_ARG;
  *static_cast<int*>(result_ptr) = port->fd;
  return SP_OK;
}

char* sp_get_port_name(const sp_port* port) { return port ? const_cast<char*>(port->name.c_str()) : nullptr; }

char* sp_get_port_description(const sp_port* port) {
  if (!port) return nullptr;
  auto& r = registry();
  {
    // The lock covers the counter alone. The text is not changed once the port is declared, and
    // the port's share in the state keeps the returned pointer valid until the port is freed.
    std::lock_guard lock(r.mutex);
    ++r.descriptorReads;
  }
  return const_cast<char*>(textOrNull(port->state->description));
}
char* sp_get_port_usb_manufacturer(const sp_port* port) {
  return port ? const_cast<char*>(textOrNull(port->state->manufacturer)) : nullptr;
}
char* sp_get_port_usb_product(const sp_port* port) {
  return port ? const_cast<char*>(textOrNull(port->state->product)) : nullptr;
}
char* sp_get_port_usb_serial(const sp_port* port) {
  return port ? const_cast<char*>(textOrNull(port->state->serial)) : nullptr;
}

sp_return sp_new_config(sp_port_config** config_ptr) {
  if (!config_ptr) return SP_ERR_ARG;
  *config_ptr = new sp_port_config;
  return SP_OK;
}
void sp_free_config(sp_port_config* config) { delete config; }

sp_return sp_get_config(sp_port* port, sp_port_config* config) {
  if (!port || !config || port->fd < 0) return SP_ERR_ARG;
  auto& s = *port->state;
  *config = sp_port_config{s.baud, s.bits, s.parity, s.stopbits, s.flow};
  return SP_OK;
}

sp_return sp_set_config(sp_port* port, const sp_port_config* config) {
  if (!port || !config || port->fd < 0) return SP_ERR_ARG;
  termios tio{};
  if (tcgetattr(port->fd, &tio) == 0) {
    // Raw mode turns off echo, line buffering and character translation, which would otherwise
    // hold back or alter binary frames.
    cfmakeraw(&tio);
    tcsetattr(port->fd, TCSANOW, &tio);
  }
  auto& s = *port->state;
  // Only settings that were given are taken over: a config with baud 115200 and the rest at -1
  // changes the baud rate alone.
  if (config->baud >= 0) s.baud = config->baud;
  if (config->bits >= 0) s.bits = config->bits;
  if (config->parity >= 0) s.parity = config->parity;
  if (config->stopbits >= 0) s.stopbits = config->stopbits;
  if (config->flow >= 0) s.flow = config->flow;
  // Runs on each successful call, even when the rate is unchanged, and passes the rate now in
  // force. The registry's mutex is not held here, so the hook may call the control functions.
  if (auto hook = gConfigureHook.load()) hook(gConfigureUser.load(), s.name.c_str(), s.baud);
  return SP_OK;
}

sp_return sp_get_config_baudrate(const sp_port_config* config, int* baudrate_ptr) {
  if (!config || !baudrate_ptr) return SP_ERR_ARG;
  *baudrate_ptr = config->baud;
  return SP_OK;
}
// Changes only the config object, like the setters after it; the port sees the values when
// `sp_set_config` applies them.
sp_return sp_set_config_baudrate(sp_port_config* config, int baudrate) {
  if (!config) return SP_ERR_ARG;
  config->baud = baudrate;
  return SP_OK;
}
sp_return sp_set_config_bits(sp_port_config* config, int bits) {
  if (!config) return SP_ERR_ARG;
  config->bits = bits;
  return SP_OK;
}
sp_return sp_set_config_parity(sp_port_config* config, sp_parity parity) {
  if (!config) return SP_ERR_ARG;
  config->parity = parity;
  return SP_OK;
}
sp_return sp_set_config_stopbits(sp_port_config* config, int stopbits) {
  if (!config) return SP_ERR_ARG;
  config->stopbits = stopbits;
  return SP_OK;
}
sp_return sp_set_config_flowcontrol(sp_port_config* config, sp_flowcontrol flowcontrol) {
  if (!config) return SP_ERR_ARG;
  config->flow = flowcontrol;
  return SP_OK;
}

sp_return sp_nonblocking_read(sp_port* port, void* buf, size_t count) {
  if (!port || port->fd < 0 || !buf) return SP_ERR_ARG;
  if (port->state->unplugged) return static_cast<sp_return>(0);  // end of file on a hung-up terminal
  const ssize_t n = ::read(port->fd, buf, count);
  if (n >= 0) return static_cast<sp_return>(n);
  // Nothing to read yet is no error. The result 0 therefore stands for both an idle and an
  // unplugged port, and `sp_input_waiting` tells them apart by failing on the latter.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return static_cast<sp_return>(0);
  return fail(std::string("read failed: ") + std::strerror(errno), errno);
}

sp_return sp_nonblocking_write(sp_port* port, const void* buf, size_t count) {
  if (!port || port->fd < 0 || !buf) return SP_ERR_ARG;
  if (port->state->unplugged) return fail("Input/output error: the device was disconnected", EIO);
  const ssize_t n = ::write(port->fd, buf, count);
  // May be less than `count` when the terminal's buffer fills, so the caller has to send the rest
  // itself. A full buffer gives 0.
  if (n >= 0) return static_cast<sp_return>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return static_cast<sp_return>(0);
  return fail(std::string("write failed: ") + std::strerror(errno), errno);
}

sp_return sp_input_waiting(sp_port* port) {
  if (!port || port->fd < 0) return SP_ERR_ARG;
  if (port->state->unplugged) return fail("TIOCINQ ioctl failed: Input/output error", EIO);
  int waiting = 0;
  if (::ioctl(port->fd, FIONREAD, &waiting) < 0) {
    return fail(std::string("TIOCINQ ioctl failed: ") + std::strerror(errno), errno);
  }
  return static_cast<sp_return>(waiting);
}

sp_return sp_new_event_set(sp_event_set** result_ptr) {
  if (!result_ptr) return SP_ERR_ARG;
  auto* set = static_cast<sp_event_set*>(std::calloc(1, sizeof(sp_event_set)));
  *result_ptr = set;
  return SP_OK;
}

// Each port adds two handles: its terminal and its unplug signal.
sp_return sp_add_port_events(sp_event_set* set, const sp_port* port, sp_event mask) {
  if (!set || !port || port->fd < 0) return SP_ERR_ARG;
  const unsigned int count = set->count + 2;
  auto* handles = static_cast<int*>(std::realloc(set->handles, count * sizeof(int)));
  auto* masks = static_cast<sp_event*>(std::realloc(set->masks, count * sizeof(sp_event)));
  // Each block that realloc returned is stored at once, because the old one may already be freed.
  // The count rises only when both have grown, so after a failure the set still describes its
  // former entries.
  if (handles) set->handles = handles;
  if (masks) set->masks = masks;
  if (!handles || !masks) return SP_ERR_MEM;
  handles[set->count] = port->fd;
  masks[set->count] = mask;
  handles[set->count + 1] = port->state->wakeFd;
  // Watched for reading whatever `mask` asks, so an unplug also wakes a caller that waits only to
  // write.
  masks[set->count + 1] = SP_EVENT_RX_READY;
  set->count = count;
  return SP_OK;
}

sp_return sp_wait(sp_event_set* set, unsigned int timeout_ms) {
  if (!set) return SP_ERR_ARG;
  std::vector<pollfd> fds(set->count);
  auto* handles = static_cast<int*>(set->handles);
  for (unsigned int i = 0; i < set->count; ++i) {
    fds[i].fd = handles[i];
    fds[i].events = 0;
    if (set->masks[i] & SP_EVENT_RX_READY) fds[i].events |= POLLIN;
    if (set->masks[i] & SP_EVENT_TX_READY) fds[i].events |= POLLOUT;
  }
  // A timeout of 0 means no limit, which poll expresses as -1.
  const int result = ::poll(fds.data(), fds.size(), timeout_ms == 0 ? -1 : static_cast<int>(timeout_ms));
  if (result < 0 && errno != EINTR) return fail(std::string("poll failed: ") + std::strerror(errno), errno);
  // Readiness, a timeout and an interrupting signal all end here, so the caller has to read or
  // query the port to learn which it was.
  return SP_OK;
}

// Frees the arrays but closes no descriptor: those belong to the port and its state.
void sp_free_event_set(sp_event_set* set) {
  if (!set) return;
  std::free(set->handles);
  std::free(set->masks);
  std::free(set);
}

int sp_last_error_code() { return tLastErrno; }

// Hands out a copy that the caller releases with `sp_free_error_message`, as the thread's own
// buffer is overwritten by its next failure.
char* sp_last_error_message() { return strdup(tLastError); }

void sp_free_error_message(char* message) { std::free(message); }

}  // extern "C"
