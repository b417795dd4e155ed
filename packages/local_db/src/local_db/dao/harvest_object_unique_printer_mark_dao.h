#pragma once

#include "local_db/app_database.h"
#include "local_db/dao/marking_text_subject.h"

namespace local_db {

class HarvestObjectUniquePrinterMarkDao {
 public:
  explicit HarvestObjectUniquePrinterMarkDao(AppDatabase& database) : _database(database) {}

  // The replaying stream of the marking text to be printed next.
  MarkingTextSubject& markingText() { return _markingText; }
  // Ends the marking-text stream.
  void dispose() { _markingText.close(); }

 private:
  AppDatabase& _database;
  MarkingTextSubject _markingText;
};

}  // namespace local_db
