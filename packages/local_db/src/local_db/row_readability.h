#pragma once

// Which stored rows the program can read: the tables are not STRICT, so a
// text in an INTEGER column or a time that is none goes in, and the row
// decoding (readsAsColumn) then refuses the row.

#include <string>
#include <string_view>
#include <vector>

#include "local_db/sqlite.h"
#include "local_db/table_spec.h"

namespace local_db {

// Makes brannoc_reads_as(kind, nullable, value) known on `connection`: 1
// when the row decoding reads `value` as a value of a column of that kind
// and nullability, else 0. The SQL of readableColumn, readableRow and
// keptRow calls it and its row-wide forms.
void registerReadsAs(Connection& connection);

// SQL true when column `column` of the row `alias` (none: unqualified) holds
// a value the row decoding reads, short-cut for the stored types the
// column's kind always reads.
std::string readableColumn(const ColumnSpec& column, const std::string& alias = {});

// SQL true for a row `alias` of `table` the program can read: every declared
// column readable ("1" for a table without columns). One call a row: cheaper
// than readableColumn for each column where every row is tested.
std::string readableRow(const TableSpec& table, const std::string& alias = {});

// readableRow over some of a table's columns.
std::string readableColumns(const std::vector<const ColumnSpec*>& columns, const std::string& alias = {});

// SQL true for a row of `table` (unqualified) whose every value, copied
// into a table of this program's schema, is stored as it is (not converted
// by the column's affinity) and read by the row decoding ("1" for a table
// without columns). A table without a row for which it is false is
// readable as it was read once copied.
std::string keptRow(const TableSpec& table);

// The declared table named `name`, or none.
const TableSpec* declaredTable(std::string_view name);

}  // namespace local_db
