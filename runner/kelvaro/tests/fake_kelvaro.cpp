// A stand-in for the set-up program in tests of the run that starts it:
// it records its argument vector, the mode of the plan's folder and the plan
// into $FAKE_KELVARO_RECORD, writes $FAKE_KELVARO_LOG to its output (and a
// line to its error stream), appends bytes that are not UTF-8 when
// $FAKE_KELVARO_BAD_UTF8 is set, and exits with $FAKE_KELVARO_EXIT.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("FAKE_KELVARO_RECORD");
  if (record) {
    std::ofstream out(record, std::ios::binary);
    for (int i = 0; i < argc; ++i) out << "arg:" << argv[i] << "\n";
    if (argc == 4) {
      const auto folder = std::filesystem::path(argv[3]).parent_path();
      struct stat info {};
      if (::stat(folder.c_str(), &info) == 0) out << "mode:" << std::oct << (info.st_mode & 07777) << std::dec << "\n";
      std::ifstream plan(argv[3], std::ios::binary);
      std::stringstream text;
      text << plan.rdbuf();
      out << "plan:" << text.str() << "\n";
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        out << "file:" << entry.path().filename().string() << "\n";
    }
  }
  if (const char* log = std::getenv("FAKE_KELVARO_LOG")) std::cout << log;
  if (std::getenv("FAKE_KELVARO_BAD_UTF8")) std::cout << "bad \xff\xfe bytes";
  std::cout << "\n" << std::flush;
  std::cerr << "error stream line\n" << std::flush;
  const char* code = std::getenv("FAKE_KELVARO_EXIT");
  return code ? std::atoi(code) : 0;
}
