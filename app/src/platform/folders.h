#pragma once

#include <QString>

namespace platform {

// The well-known per-user folders.
class Folders {
 public:
  virtual ~Folders() = default;
  virtual QString documents() const = 0;
  // The program's own per-user data folder (organisation and application
  // name below the platform's data folder); made on first use.
  virtual QString applicationSupport() const = 0;
  virtual QString temporary() const = 0;
};

// QStandardPaths.
class StandardFolders final : public Folders {
 public:
  QString documents() const override;
  QString applicationSupport() const override;
  QString temporary() const override;
};

}  // namespace platform
