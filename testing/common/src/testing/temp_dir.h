#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return _path; }
  std::filesystem::path file(const std::string& name) const { return _path / name; }
  // Writes a file (creating parent folders) and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& contents) const;
  static std::string read(const std::filesystem::path& file);
  // The names of what lies in `folder`, sorted.
  static std::vector<std::string> namesIn(const std::filesystem::path& folder);

 private:
  std::filesystem::path _path;
};

}  // namespace testing_support
