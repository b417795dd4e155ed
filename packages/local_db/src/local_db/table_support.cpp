/*
 * Builds a table's column objects on first use, compares and hashes table objects, and finds the
 * result columns behind typed row reads. The by-name map and the primary key both go through
 * columns(), so the pointers they give out live as long as the table object. These caches fill
 * inside const methods without a lock, which is why a table object stays on one thread.
 */
#include "local_db/table_support.h"

#include <typeinfo>

namespace local_db {

TableBase::TableBase(AppDatabase& database, const TableSpec& spec, std::optional<std::string> alias)
    : _database(&database),
      _spec(&spec),
      _alias(std::move(alias)),
      _aliasedName(_alias ? *_alias : std::string(spec.sqlName)) {}

const std::vector<const Column*>& TableBase::columns() const {
  if (_columns.empty()) {
    _columnObjects.reserve(_spec->columns.size());
    for (const ColumnSpec& spec : _spec->columns) {
      _columnObjects.push_back(std::make_unique<Column>(spec, _aliasedName));
      // The Column sits on the heap, so this pointer holds however the owning vector moves.
      _columns.push_back(_columnObjects.back().get());
    }
  }
  return _columns;
}

const std::unordered_map<std::string, const Column*>& TableBase::columnsByName() const {
  if (_columnsByName.empty()) {
    for (const Column* column : columns()) _columnsByName.emplace(std::string(column->sqlName()), column);
  }
  return _columnsByName;
}

std::vector<const Column*> TableBase::primaryKey() const {
  std::vector<const Column*> key;
  for (int index : _spec->primaryKey) key.push_back(&column(index));
  return key;
}

std::vector<std::string> TableBase::customConstraints() const {
  return {_spec->customConstraints.begin(), _spec->customConstraints.end()};
}

bool TableBase::operator==(const TableBase& other) const {
  return typeid(*this) == typeid(other) && _aliasedName == other._aliasedName && _database == other._database;
}

// Leaves out the class that operator== compares: two classes with equal names and database merely
// collide.
std::size_t TableBase::hash() const {
  std::size_t seed = std::hash<std::string>()(_aliasedName);
  shared_kernel::hashCombine(seed, std::hash<std::string_view>()(_spec->sqlName));
  shared_kernel::hashCombine(seed, std::hash<const void*>()(_database));
  return seed;
}

const SqlValue* RowReader::find(int column) const {
  std::string_view name = _spec.columns[static_cast<std::size_t>(column)].sqlName;
  if (_prefix.empty()) return _row.find(name);
  std::string key;
  key.reserve(_prefix.size() + 1 + name.size());
  // With prefix "g" and column "id" the key is "g.id".
  key.append(_prefix).append(".").append(name);
  return _row.find(key);
}

void RowReader::nullInNonNullColumn(int column) const {
  const ColumnSpec& spec = _spec.columns[static_cast<std::size_t>(column)];
  // Has to throw: read() dereferences its possibly null pointer right after this call.
  throw RowReadException("Null check failed: " + std::string(_spec.sqlName) + "." + std::string(spec.sqlName) +
                         " is not nullable but the result row holds no value for it");
}

}  // namespace local_db
