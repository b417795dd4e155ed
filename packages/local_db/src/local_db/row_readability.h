#pragma once

// Which stored rows the program can read: the tables are not STRICT, so a
// text in an INTEGER column or a time that is none goes in, and the row
// decoding (readsAsColumn) then refuses the row.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "local_db/sqlite.h"
#include "local_db/table_spec.h"

namespace local_db {

// Makes brannoc_reads_as(kind, nullable, value) known on `connection`: 1
// when the row decoding reads `value` as a value of a column of that kind
// and nullability, else 0. The SQL of readableColumn and readableRow calls it.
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

// Makes brannoc_copy_noted known on `connection` (which must not outlive
// `unsure`), for copyNoted.
void registerCopyNote(Connection& connection, std::int64_t* unsure);

// SQL true for every row of `table` (unqualified) read to be copied into a
// table of this program's schema, which adds one to `unsure` of
// registerCopyNote for each row of which a value may be stored otherwise
// (converted by the column's affinity) or not be read by the row decoding.
// When a copy counts none, every row it stored is readable as it was read.
std::string copyNoted(const TableSpec& table);

// The declared table named `name`, or none.
const TableSpec* declaredTable(std::string_view name);

}  // namespace local_db
