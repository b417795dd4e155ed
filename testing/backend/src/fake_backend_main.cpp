// brannoc-fake-backend: the fake backend as a program, seeded from a JSON
// file, so that a local build can be pointed at it:
//
//   brannoc-fake-backend --seed seed.json --port 54321
//   cmake -B build/local -DBRANNOC_BACKEND_URL=http://127.0.0.1:54321
//         -DBRANNOC_BACKEND_KEY=<the key it prints>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <QCommandLineParser>
#include <QCoreApplication>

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
  parser.process(app);

  bool portOk = false;
  const uint port = parser.value("port").toUInt(&portOk);
  if (!portOk || port > 65535) {
    std::cerr << "brannoc-fake-backend: --port must be a number from 0 to 65535\n";
    return 2;
  }

  fake_backend::FakeBackend backend(foundation::Clock::system(), parser.value("key").toStdString());
  try {
    if (parser.isSet("seed")) {
      std::ifstream in(parser.value("seed").toStdString());
      if (!in) {
        std::cerr << "brannoc-fake-backend: cannot read " << parser.value("seed").toStdString() << "\n";
        return 2;
      }
      backend.seed(fake_backend::Json::parse(in));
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
  return app.exec();
}
