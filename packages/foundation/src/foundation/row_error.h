#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/error.h"

namespace foundation {

// A coded failure of the rows of one table that carries, as plain data,
// what a text of it names: the table, and the values that name the row (its
// key, or its name); empty when it is of no one table or row. The texts need
// nothing of the library that threw it.
class RowError : public CodedError {
 public:
  RowError(std::string code, const std::string& message, std::string table = {}, std::vector<std::string> values = {})
      : CodedError(std::move(code), message), _table(std::move(table)), _values(std::move(values)) {}
  const std::string& table() const noexcept { return _table; }
  const std::vector<std::string>& values() const noexcept { return _values; }

 private:
  std::string _table;
  std::vector<std::string> _values;
};

}  // namespace foundation
