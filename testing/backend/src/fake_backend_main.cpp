// brannoc-fake-backend: the fake backend as a program, seeded from a JSON
// file, so that a local build can be pointed at it:
//
//   brannoc-fake-backend --seed seed.json --port 54321
//   cmake -B build/local -DBRANNOC_BACKEND_URL=http://127.0.0.1:54321
//         -DBRANNOC_BACKEND_KEY=<the key it prints>
//
// With --bucket NAME:ACCESS:FOLDER (ACCESS one of standard, signed-in,
// public) every file below FOLDER is an object of bucket NAME under its path
// relative to FOLDER (binary files such as map tiles, which the seed's text
// objects cannot hold).
//
// With --echo-rpc NAME:PARAMETER the procedure NAME answers the value of
// its named parameter PARAMETER (a procedure that answers what it stored).
//
// With --dump FILE it runs until its standard input ends, then writes what
// it stored and was sent into FILE and ends: every request that was not a
// GET (method, path, query, body) and the rows of every table that a
// request or the seed named.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include <set>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSocketNotifier>

#include <unistd.h>

#include "fake_backend/fake_backend.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("brannoc-fake-backend");
  QCommandLineParser parser;
  parser.setApplicationDescription("A local stand-in for the Brannoc backend on 127.0.0.1.");
  parser.addHelpOption();
  parser.addOption({"seed", "JSON file with tables, users, buckets and procedure answers.", "file"});
  parser.addOption({"port", "Port to listen on (default: any free port).", "port", "0"});
  parser.addOption({"key", "Publishable key that requests must carry.", "key", fake_backend::FakeBackend::kDefaultKey});
  parser.addOption({"bucket", "Files below FOLDER as objects of bucket NAME (ACCESS: standard, signed-in or public).",
                    "name:access:folder"});
  parser.addOption({"echo-rpc", "Procedure NAME answers its parameter PARAMETER.", "name:parameter"});
  parser.addOption({"dump", "At the end of standard input, write the stored rows and the requests into this JSON file "
                    "and end.", "file"});
  parser.process(app);

  bool portOk = false;
  const uint port = parser.value("port").toUInt(&portOk);
  if (!portOk || port > 65535) {
    std::cerr << "brannoc-fake-backend: --port must be a number from 0 to 65535\n";
    return 2;
  }

  fake_backend::FakeBackend backend(foundation::Clock::system(), parser.value("key").toStdString());
  std::set<std::string> tables;
  try {
    if (parser.isSet("seed")) {
      std::ifstream in(parser.value("seed").toStdString());
      if (!in) {
        std::cerr << "brannoc-fake-backend: cannot read " << parser.value("seed").toStdString() << "\n";
        return 2;
      }
      const auto seed = fake_backend::Json::parse(in);
      if (seed.is_object() && seed.contains("tables") && seed["tables"].is_object()) {
        for (const auto& [name, rows] : seed["tables"].items()) tables.insert(name);
      }
      backend.seed(seed);
    }
    for (const QString& option : parser.values("echo-rpc")) {
      const QStringList parts = option.split(':');
      if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) {
        std::cerr << "brannoc-fake-backend: --echo-rpc must read name:parameter\n";
        return 2;
      }
      backend.onRpc(parts[0].toStdString(), [parameter = parts[1].toStdString()](const fake_backend::RpcRequest& r) {
        return r.params.contains(parameter) ? r.params.at(parameter) : fake_backend::Json();
      });
    }
    for (const QString& option : parser.values("bucket")) {
      const QStringList parts = option.split(':');
      const std::map<QString, fake_backend::FakeBackend::BucketAccess> accesses{
          {"standard", fake_backend::FakeBackend::BucketAccess::standard},
          {"signed-in", fake_backend::FakeBackend::BucketAccess::signedInOnly},
          {"public", fake_backend::FakeBackend::BucketAccess::publicRead}};
      if (parts.size() < 3 || parts[0].isEmpty() || !accesses.contains(parts[1])) {
        std::cerr << "brannoc-fake-backend: --bucket must read name:standard|signed-in|public:folder\n";
        return 2;
      }
      const QString folder = parts.mid(2).join(':');
      const QDir root(folder);
      if (!root.exists()) {
        std::cerr << "brannoc-fake-backend: no folder " << folder.toStdString() << "\n";
        return 2;
      }
      backend.createBucket(parts[0].toStdString(), accesses.at(parts[1]));
      for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
          std::cerr << "brannoc-fake-backend: cannot read " << file.fileName().toStdString() << "\n";
          return 2;
        }
        const QString path = root.relativeFilePath(file.fileName());
        const std::string type = path.endsWith(".png")    ? "image/png"
                                 : path.endsWith(".webp") ? "image/webp"
                                                          : "application/octet-stream";
        backend.putObject(parts[0].toStdString(), path.toStdString(), file.readAll(), type);
      }
    }
    backend.start(static_cast<quint16>(port));
  } catch (const std::exception& e) {
    std::cerr << "brannoc-fake-backend: " << e.what() << "\n";
    return 1;
  }
  std::cout << "brannoc-fake-backend: listening on " << backend.url() << " (key " << backend.key() << ")"
            << std::endl;
  QObject::connect(&backend, &fake_backend::FakeBackend::requestReceived, [&backend] {
    const auto& r = backend.requests().back();
    std::cout << r.method << " " << r.path << (r.rawQuery.empty() ? "" : "?" + r.rawQuery) << std::endl;
  });

  std::unique_ptr<QSocketNotifier> input;
  if (parser.isSet("dump")) {
    const std::string file = parser.value("dump").toStdString();
    input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&, file] {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
      input->setEnabled(false);
      fake_backend::Json requests = fake_backend::Json::array();
      const std::string rest = "/rest/v1/";
      for (const auto& r : backend.requests()) {
        if (r.path.starts_with(rest) && !r.path.starts_with(rest + "rpc/")) tables.insert(r.path.substr(rest.size()));
        if (r.method == "GET") continue;
        fake_backend::Json body = fake_backend::Json::parse(r.body.toStdString(), nullptr, false);
        if (body.is_discarded()) body = r.body.toStdString();
        requests.push_back({{"method", r.method}, {"path", r.path}, {"query", r.rawQuery}, {"body", body}});
      }
      fake_backend::Json dump = {{"requests", requests}, {"tables", fake_backend::Json::object()}};
      for (const auto& name : tables) {
        dump["tables"][name] = backend.rest().hasTable(name) ? backend.table(name) : std::vector<fake_backend::Json>{};
      }
      std::ofstream out(file);
      out << dump.dump(1);
      QCoreApplication::exit(out ? 0 : 1);
    });
  }
  return app.exec();
}
