/*
 * Turns JSON answers into small trees while the text is being parsed, so that a long answer never
 * stands as one whole tree. Each reader gets the parser's events through parseWith, follows the
 * nesting with enter() and leave(), and passes events to a nlohmann tree builder just for the
 * parts to be kept. A listing takes one pass, and readListing raises a stored error once the text
 * has been checked. A detail page takes two: readDetailHead builds the page without its rows and
 * hands the text back, and readDetailRows goes over that text again for the wanted lists.
 */
#include "remote_db/dao/listing_decoder.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "remote_db/backend_client.h"
#include "remote_db/backend_errors.h"
#include "remote_db/bounded_sax_reader.h"

namespace remote_db {
namespace {

using ElementBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

// Events of the parser, read at three levels: the answer itself (depth 0),
// its elements (depth 1) and what lies inside an element (deeper), which
// goes to a tree builder of that one element. Depth counts every open
// object and array, as the whole-tree decoding counts them.
class ListingReader : public BoundedSaxReader {
 public:
  // The callback is held by reference and must outlive the reader.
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

  bool notList() const { return _notList; }
  const std::exception_ptr& failure() const { return _failure; }

 private:
  // Elements are read while the answer is a list and no element failed.
  bool reading() const { return !_notList && !_failure; }

  // At most one of the two callables runs, so either may move the text out. `make` builds an
  // element that is itself a scalar, `forward` feeds the open builder. In [7, {"a": 1}] the 7
  // comes at depth 1 and is delivered at once, while the 1 comes at depth 2 and goes into the
  // object's tree.
  template <typename Forward, typename Make>
  bool scalar(Forward forward, Make make) {
    if (depth() == 0) {
      _notList = true;
      return true;
    }
    // Returning true keeps the parser going, so a syntax error further on is still found and
    // outranks the stored failure.
    if (!reading()) return true;
    if (depth() == 1) {
      deliver(make());
      return true;
    }
    return forward(*_builder);
  }

  bool open(bool object, std::size_t size) {
    if (!enter()) return false;
    if (depth() == 1) {
      if (object) _notList = true;
      return true;
    }
    if (!reading()) return true;
    // Depth 2 is the opening of an element, which gets a fresh builder; deeper openings go on with
    // the same one. The `false` tells the builder not to throw.
    if (depth() == 2) _builder.emplace(_tree, false);
    return object ? _builder->start_object(size) : _builder->start_array(size);
  }

  bool close(bool object) {
    // leave() gives the depth before the closing: 1 for the answer itself, 2 for an element, more
    // for something inside one.
    const int depth = leave();
    if (depth == 1 || !reading()) return true;
    const bool ok = object ? _builder->end_object() : _builder->end_array();
    if (depth == 2) {
      // The builder refers to _tree, so it is dropped before the tree is moved out.
      _builder.reset();
      deliver(std::move(_tree));
      _tree = Json();
    }
    return ok;
  }

  // Takes the element by value, so its tree is freed on return. An exception is stored instead of
  // passing through the parser; reading() then turns false and no later element is delivered.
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
  bool _notList = false;
  std::exception_ptr _failure;
};

// Both passes over a detail page ask here, so they agree on which arrays are row lists. For any
// other key the first pass keeps the value and the second skips it.
std::optional<DetailRowList> rowListOf(const std::string& key) {
  if (key == "stems") return DetailRowList::stems;
  if (key == "stem_coordinates") return DetailRowList::stemCoordinates;
  if (key == "logs") return DetailRowList::logs;
  return std::nullopt;
}

// The first pass over a detail page: builds the page's tree except inside
// its row lists, which stand in it as empty lists (or as [null] when an
// element is not an object, which fails the page as the element would).
class DetailHeadReader : public BoundedSaxReader {
 public:
  explicit DetailHeadReader(Json& head) : _tree(head, false) {}

  bool null() { return _list ? element() : _tree.null(); }
  bool boolean(bool value) { return _list ? element() : _tree.boolean(value); }
  bool number_integer(number_integer_t value) { return _list ? element() : _tree.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return _list ? element() : _tree.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) {
    return _list ? element() : _tree.number_float(value, text);
  }
  bool string(string_t& value) { return _list ? element() : _tree.string(value); }
  bool binary(binary_t& value) { return _list ? element() : _tree.binary(value); }
  bool key(string_t& value) {
    if (_list) return true;
    // Just the keys of the page object itself are remembered, so an array called "logs" deeper in
    // the page is not taken for a row list.
    if (depth() == 1) _key = value;
    return _tree.key(value);
  }
  bool start_object(std::size_t size) {
    if (!enter()) return false;
    return _list ? true : _tree.start_object(size);
  }
  bool end_object() {
    leave();
    return _list ? true : _tree.end_object();
  }
  bool start_array(std::size_t size) {
    if (!enter()) return false;
    if (_list) {
      // Depth 3 is an element of the list itself; an array further down belongs to a row object
      // and does not count.
      if (depth() == 3) _badElement = true;
      return true;
    }
    if (depth() == 2) {
      // Set before the event is forwarded below: the list's own opening still reaches the tree,
      // and what follows is held back until its end.
      _list = rowListOf(_key);
      if (_list) {
        _badElement = false;
        _order.push_back(*_list);
      }
    }
    return _tree.start_array(size);
  }
  bool end_array() {
    const int depth = leave();
    // Above depth 2 the bracket closes an array inside the list. At depth 2 the list itself ends,
    // with one null put in if an element was bad: [{}, 5] stands in the head as [null], [{}] as
    // [].
    if (_list && depth > 2) return true;
    if (_list) {
      if (_badElement) _tree.null();
      _list.reset();
    }
    return _tree.end_array();
  }

  // Whether each row list came once, in the order stems, coordinates, logs.
  bool inOrder() const {
    // Equal neighbours fail too, so a list that came twice is out of order. A list that did not
    // come is no fault: stems followed by logs passes, as do no lists at all.
    for (std::size_t i = 1; i < _order.size(); ++i) {
      if (_order[i - 1] >= _order[i]) return false;
    }
    return true;
  }

 private:
  // A scalar inside a row list: an element that is not an object when it
  // is one of the list's own.
  bool element() {
    if (depth() == 2) _badElement = true;
    return true;
  }

  ElementBuilder _tree;
  std::string _key;
  std::optional<DetailRowList> _list;
  bool _badElement = false;
  std::vector<DetailRowList> _order;
};

// The second pass: the elements of the wanted row lists, one tree each.
class DetailRowsReader : public BoundedSaxReader {
 public:
  DetailRowsReader(const std::vector<DetailRowList>& wanted,
                   const std::function<void(DetailRowList, const Json&)>& element)
      : _wanted(wanted), _element(element) {}

  // Without an open builder the event lies outside the wanted rows and is passed over; true keeps
  // the parse going.
  bool null() { return !_builder || _builder->null(); }
  bool boolean(bool value) { return !_builder || _builder->boolean(value); }
  bool number_integer(number_integer_t value) { return !_builder || _builder->number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return !_builder || _builder->number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) {
    return !_builder || _builder->number_float(value, text);
  }
  bool string(string_t& value) { return !_builder || _builder->string(value); }
  bool binary(binary_t& value) { return !_builder || _builder->binary(value); }
  bool key(string_t& value) {
    if (depth() == 1) _key = value;
    return !_builder || _builder->key(value);
  }
  bool start_object(std::size_t size) { return open(true, size); }
  bool end_object() { return close(true); }
  bool start_array(std::size_t size) { return open(false, size); }
  bool end_array() { return close(false); }


 private:
  bool open(bool object, std::size_t size) {
    if (!enter()) return false;
    if (depth() == 2 && !object) {
      const auto list = rowListOf(_key);
      // An unwanted list leaves _list empty, so no builder is made for its elements and they cost
      // no tree.
      if (list && std::find(_wanted.begin(), _wanted.end(), *list) != _wanted.end()) _list = list;
      return true;
    }
    if (_list && depth() == 3) _builder.emplace(_tree, false);
    if (!_builder) return true;
    return object ? _builder->start_object(size) : _builder->start_array(size);
  }

  bool close(bool object) {
    const int depth = leave();
    if (!_builder) {
      // The end of an array or object directly under the page ends the current list, so elements
      // of the next one are not reported under the old name.
      if (depth == 2) _list.reset();
      return true;
    }
    const bool ok = object ? _builder->end_object() : _builder->end_array();
    if (depth == 3) {
      _builder.reset();
      // _tree is empty again before the callback runs. Nothing is caught here, unlike in
      // ListingReader, so an exception from the callback ends the parse.
      Json element = std::move(_tree);
      _tree = Json();
      _element(*_list, element);
    }
    return ok;
  }

  const std::vector<DetailRowList>& _wanted;
  const std::function<void(DetailRowList, const Json&)>& _element;
  std::string _key;
  std::optional<DetailRowList> _list;
  Json _tree;
  std::optional<ElementBuilder> _builder;
};

}  // namespace

void readListing(const QByteArray& body, const std::string& subject, const std::string& listWhat,
                 const std::function<void(const Json&)>& element) {
  // An empty answer is JSON null: no list.
  if (body.isEmpty()) throw ResponseFormatError(listWhat + " is not a list");
  ListingReader reader(element);
  // The order of these three lines sets which error wins: bad text first, then an answer that is
  // no list, then the first failed element.
  parseWith(body.constData(), body.constData() + body.size(), reader, subject);
  if (reader.notList()) throw ResponseFormatError(listWhat + " is not a list");
  if (reader.failure()) std::rethrow_exception(reader.failure());
}

}  // namespace remote_db

namespace remote_db {

OrgObjectDetailText readDetailHead(QByteArray body, const std::string& subject) {
  Json head;
  if (!body.isEmpty()) {
    DetailHeadReader reader(head);
    parseWith(body.constData(), body.constData() + body.size(), reader, subject);
    // Members are initialized from left to right, so fromJson rejects a bad page before the text
    // is moved into the result. After `head` is moved from, the reader is asked just for
    // inOrder(), which does not touch the tree.
    OrgObjectDetailText page{OrgObjectDetailPage::fromJson(std::move(head)), std::move(body), reader.inOrder()};
    return page;
  }
  // An empty answer is JSON null, which is no page.
  return {OrgObjectDetailPage::fromJson(Json(nullptr)), {}, true};
}

void readDetailRows(const QByteArray& body, const std::string& subject, const std::vector<DetailRowList>& lists,
                    const std::function<void(DetailRowList, const Json&)>& element) {
  // An empty body has no rows and is no error here; readDetailHead is where it is judged as a
  // page.
  if (body.isEmpty()) return;
  DetailRowsReader reader(lists, element);
  parseWith(body.constData(), body.constData() + body.size(), reader, subject);
}

}  // namespace remote_db
