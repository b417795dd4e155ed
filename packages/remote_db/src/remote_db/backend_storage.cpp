/*
 * Turns each storage call into one Request, sends it and checks the shape of the answer. Bucket
 * and object names go into the URL and pass through encodeSegment first, so a refused name ends
 * the call before anything is sent. Listing and upload expect JSON, while download returns the raw
 * body. After their co_await the methods touch only locals, never the client, which may be gone by
 * then; code added there needs a QPointer check first.
 */
#include "remote_db/backend_client.h"

// Object storage of BackendClient: listing, upload and download.

#include <stdexcept>

#include <QUrl>

#include "remote_db/backend_client_support.h"

// Every co_await here awaits a named task, never a temporary expression:
// GCC 12 can destroy temporaries of a co_await operand twice.

namespace remote_db {
namespace {

using client_detail::firstText;

// One name of a storage path: refused when it is empty or walks upwards, so
// a file name cannot reach outside the folder it is meant for.
QByteArray encodeSegment(const std::string& segment) {
  // Percent-encoding leaves dots as they are, so "." and ".." have to be refused by hand. A bucket
  // name passes here too and cannot hold a "/".
  if (segment.empty() || segment == "." || segment == ".." || segment.find('/') != std::string::npos) {
    throw std::invalid_argument("BackendClient: unsafe storage path segment \"" + segment + "\"");
  }
  return QUrl::toPercentEncoding(QString::fromStdString(segment));
}

// Encodes name by name so that the separators stay: "a/b c.txt" becomes "a/b%20c.txt". An empty
// path, or a leading, trailing or doubled "/", yields an empty segment and throws.
std::string encodeObjectPath(const std::string& path) {
  QByteArray text;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // On the last name slash is npos, and the huge count makes substr run to the end.
    text += (text.isEmpty() ? "" : "/") + encodeSegment(path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return text.toStdString();
}

}  // namespace

// ---- Object storage ----

QCoro::Task<Json> BackendClient::listObjects(std::string bucket, std::string prefix, int limit, int offset) {
  Request request;
  request.method = "POST";
  request.path = "/storage/v1/object/list/" + encodeSegment(bucket).toStdString();
  request.service = BackendService::storage;
  request.headers.emplace_back("Content-Type", "application/json");
  Json body = Json::object();
  body["limit"] = limit;
  body["offset"] = offset;
  // A fixed order lets pages line up: with limit 100, offsets 0 and 100 give neighbouring
  // stretches of names.
  body["sortBy"] = Json{{"column", "name"}, {"order", "asc"}};
  // The prefix travels in the JSON body, not in the URL, so it is neither encoded nor checked as a
  // path.
  body["prefix"] = std::move(prefix);
  request.body = QByteArray::fromStdString(body.dump());
  // Taken before the request is moved away, for the error message below.
  const std::string what = request.label();
  auto listing = sendForJson(std::move(request));
  Json entries = co_await std::move(listing);
  if (!entries.is_array()) throw ResponseFormatError("the answer to " + what + " is not a list");
  co_return entries;
}

QCoro::Task<std::string> BackendClient::uploadObject(std::string bucket, std::string path, QByteArray bytes,
                                                     UploadOptions options) {
  Request request;
  request.method = "POST";
  request.path = "/storage/v1/object/" + encodeSegment(bucket).toStdString() + "/" + encodeObjectPath(path);
  request.service = BackendService::storage;
  request.headers = {{"Content-Type", options.contentType},
                     {"cache-control", "max-age=" + options.cacheControl},
                     {"x-upsert", options.upsert ? "true" : "false"}};
  request.body = std::move(bytes);
  request.transfer = true;
  const std::string what = request.label();
  auto uploading = sendForJson(std::move(request));
  const Json answer = co_await std::move(uploading);
  // A missing key and one that is not text both come back as "", so one test covers both.
  const std::string key = firstText(answer, {"Key"});
  if (key.empty()) throw ResponseFormatError("the answer to " + what + " names no key");
  co_return key;
}

QCoro::Task<QByteArray> BackendClient::downloadObject(std::string bucket, std::string path,
                                                      std::shared_ptr<TransferControl> control) {
  Request request;
  request.path = "/storage/v1/object/authenticated/" + encodeSegment(bucket).toStdString() + "/" +
                 encodeObjectPath(path);
  request.service = BackendService::storage;
  request.transfer = true;
  request.control = std::move(control);
  // Uses send, not sendForJson: an object's bytes need not be JSON.
  auto downloading = send(std::move(request));
  Response response = co_await std::move(downloading);
  co_return std::move(response.body);
}

}  // namespace remote_db
