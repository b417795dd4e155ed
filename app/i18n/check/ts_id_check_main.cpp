// Checks that the text files of every language carry the same ids with the
// same parameters: ts_id_check <base.ts> <other.ts>...
#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "ts_id_check.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList paths = app.arguments().mid(1);
  if (paths.size() < 2) {
    std::fprintf(stderr, "usage: ts_id_check <base.ts> <other.ts>...\n");
    return 2;
  }
  const QStringList problems = i18n_check::checkTsFiles(paths);
  for (const QString& problem : problems) std::fprintf(stderr, "%s\n", qPrintable(problem));
  if (!problems.isEmpty()) {
    std::fprintf(stderr, "%lld problem(s)\n", static_cast<long long>(problems.size()));
    return 1;
  }
  QString error;
  const auto base = i18n_check::readTsFile(paths.front(), &error);
  std::printf("%lld ids, the same with the same parameters in %lld files\n",
              static_cast<long long>(base ? base->messages.size() : 0), static_cast<long long>(paths.size()));
  return 0;
}
