#pragma once

// Helpers shared by the files of BackendClient (transport, session,
// storage); not part of the package's interface.

#include <initializer_list>
#include <string>

#include <QByteArray>

#include "remote_db/backend_errors.h"
#include "remote_db/rest_query.h"

namespace remote_db::client_detail {

// The JSON of the text from `begin` to `end`; throws ResponseFormatError
// naming `subject` ("the answer to GET /x"), never the content, when it is
// not JSON or is nested deeper than kMaxAnswerDepth.
Json parseBounded(const char* begin, const char* end, const std::string& subject);

// The first member of `json` among `keys` that is text ("" when none).
std::string firstText(const Json& json, std::initializer_list<const char*> keys);

}  // namespace remote_db::client_detail
