#pragma once

#include <unistd.h>

#include <utility>

namespace foundation {

// A POSIX file descriptor closed when it goes (none when negative).
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : _fd(fd) {}
  ~FileDescriptor() {
    if (_fd >= 0) ::close(_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return _fd; }
  // Closes it now; false when closing reported an error.
  bool close() { return ::close(std::exchange(_fd, -1)) == 0; }

 private:
  int _fd;
};

}  // namespace foundation
