#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QByteArray>

#include "remote_db/dao/remote_organization_dao.h"
#include "remote_db/session.h"

namespace remote_db {

// Reads the answer of a listing procedure, a JSON array, one element at a
// time: `element` gets each element as a small tree of its own, which is
// dropped as soon as it returns, so the answer never stands as a whole tree
// beside its text.
//
// The errors are those of decoding the whole answer first and reading its
// rows after: a text that is not JSON or is nested deeper than
// kMaxAnswerDepth is a ResponseFormatError naming `subject` ("the answer to
// POST /rest/v1/rpc/x") and the position, never the content; an answer that
// is not an array (an empty body included) is "<listWhat> is not a list";
// otherwise the first failure of `element` is passed on. Once an element has
// failed, the rest of the text is only checked, not read.
void readListing(const QByteArray& body, const std::string& subject, const std::string& listWhat,
                 const std::function<void(const Json&)>& element);

// The rows of a listing answer, each element through Row::fromJson.
template <typename Row>
std::vector<Row> decodeListing(const QByteArray& body, const std::string& subject, const std::string& listWhat) {
  std::vector<Row> rows;
  // Room for as many rows as the text could hold at 64 bytes a row: pages
  // that are never written cost no memory, and the vector never grows by
  // copying itself while the answer's text is held.
  rows.reserve(static_cast<std::size_t>(body.size()) / 64);
  readListing(body, subject, listWhat, [&rows](const Json& element) { rows.push_back(Row::fromJson(element)); });
  return rows;
}

// The first pass over a detail page: the errors of decoding it whole and
// reading it with OrgObjectDetailPage::fromJson, in the same order (the row
// lists are checked to be lists of objects, their elements are not kept).
OrgObjectDetailText readDetailHead(QByteArray body, const std::string& subject);

// The second pass over a text that readDetailHead accepted: each element of
// the lists named in `lists`, in text order. A failure of `element` ends the
// pass and is passed on.
void readDetailRows(const QByteArray& body, const std::string& subject, const std::vector<DetailRowList>& lists,
                    const std::function<void(DetailRowList, const Json&)>& element);

}  // namespace remote_db
