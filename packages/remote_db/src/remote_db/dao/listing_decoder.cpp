#include "remote_db/dao/listing_decoder.h"

#include <exception>
#include <optional>
#include <utility>

#include "remote_db/backend_client.h"
#include "remote_db/backend_errors.h"

namespace remote_db {
namespace {

// Events of the parser, read at three levels: the answer itself (depth 0),
// its elements (depth 1) and what lies inside an element (deeper), which
// goes to a tree builder of that one element. Depth counts every open
// object and array, as the whole-tree decoding counts them.
class ListingReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;
  using ElementBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

  explicit ListingReader(const std::function<void(const Json&)>& element) : _element(element) {}

  bool null() {
    return scalar([](ElementBuilder& b) { return b.null(); }, [] { return Json(nullptr); });
  }
  bool boolean(bool value) {
    return scalar([value](ElementBuilder& b) { return b.boolean(value); }, [value] { return Json(value); });
  }
  bool number_integer(number_integer_t value) {
    return scalar([value](ElementBuilder& b) { return b.number_integer(value); }, [value] { return Json(value); });
  }
  bool number_unsigned(number_unsigned_t value) {
    return scalar([value](ElementBuilder& b) { return b.number_unsigned(value); }, [value] { return Json(value); });
  }
  bool number_float(number_float_t value, const string_t& text) {
    return scalar([value, &text](ElementBuilder& b) { return b.number_float(value, text); },
                  [value] { return Json(value); });
  }
  bool string(string_t& value) {
    return scalar([&value](ElementBuilder& b) { return b.string(value); }, [&value] { return Json(std::move(value)); });
  }
  bool binary(binary_t& value) {
    return scalar([&value](ElementBuilder& b) { return b.binary(value); },
                  [&value] { return Json::binary(std::move(value)); });
  }
  bool key(string_t& value) { return _builder ? _builder->key(value) : true; }
  bool start_object(std::size_t size) { return open(true, size); }
  bool end_object() { return close(true); }
  bool start_array(std::size_t size) { return open(false, size); }
  bool end_array() { return close(false); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    _errorAt = position;
    return false;
  }

  bool tooDeep() const { return _tooDeep; }
  std::size_t errorAt() const { return _errorAt; }
  bool notList() const { return _notList; }
  const std::exception_ptr& failure() const { return _failure; }

 private:
  // Elements are read while the answer is a list and no element failed.
  bool reading() const { return !_notList && !_failure; }

  template <typename Forward, typename Make>
  bool scalar(Forward forward, Make make) {
    if (_depth == 0) {
      _notList = true;
      return true;
    }
    if (!reading()) return true;
    if (_depth == 1) {
      deliver(make());
      return true;
    }
    return forward(*_builder);
  }

  bool open(bool object, std::size_t size) {
    if (++_depth > kMaxAnswerDepth) {
      _tooDeep = true;
      return false;
    }
    if (_depth == 1) {
      if (object) _notList = true;
      return true;
    }
    if (!reading()) return true;
    if (_depth == 2) _builder.emplace(_tree, false);
    return object ? _builder->start_object(size) : _builder->start_array(size);
  }

  bool close(bool object) {
    const int depth = _depth--;
    if (depth == 1 || !reading()) return true;
    const bool ok = object ? _builder->end_object() : _builder->end_array();
    if (depth == 2) {
      _builder.reset();
      deliver(std::move(_tree));
      _tree = Json();
    }
    return ok;
  }

  void deliver(Json element) {
    try {
      _element(element);
    } catch (...) {
      _failure = std::current_exception();
    }
  }

  const std::function<void(const Json&)>& _element;
  Json _tree;
  std::optional<ElementBuilder> _builder;
  int _depth = 0;
  bool _tooDeep = false;
  bool _notList = false;
  std::size_t _errorAt = 0;
  std::exception_ptr _failure;
};

}  // namespace

void readListing(const QByteArray& body, const std::string& subject, const std::string& listWhat,
                 const std::function<void(const Json&)>& element) {
  // An empty answer is JSON null: no list.
  if (body.isEmpty()) throw ResponseFormatError(listWhat + " is not a list");
  ListingReader reader(element);
  if (!Json::sax_parse(body.constData(), body.constData() + body.size(), &reader)) {
    if (reader.tooDeep()) {
      throw ResponseFormatError(subject + " is nested deeper than " + std::to_string(kMaxAnswerDepth) + " levels");
    }
    throw ResponseFormatError(subject + " is not JSON (syntax error at byte " + std::to_string(reader.errorAt()) +
                              ")");
  }
  if (reader.notList()) throw ResponseFormatError(listWhat + " is not a list");
  if (reader.failure()) std::rethrow_exception(reader.failure());
}

}  // namespace remote_db
