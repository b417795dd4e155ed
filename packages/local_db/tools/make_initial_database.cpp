// Builds the initial database carried with the program: an empty database
// of the current schema version, made by the same schema code that opens
// the database at run time.
#include <exception>
#include <filesystem>
#include <iostream>

#include "local_db/schema.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <output file>\n";
    return 2;
  }
  const std::filesystem::path target = argv[1];
  std::filesystem::path partial = target;
  partial += ".partial";
  try {
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::remove(partial);
    local_db::schema::createDatabaseFile(partial);
    std::filesystem::rename(partial, target);
  } catch (const std::exception& e) {
    std::cerr << "cannot build the initial database: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
