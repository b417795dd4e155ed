/*
 * Builds the package record from the application's name and version, cutting the version at its
 * first "+".
 */
#include "platform/package_info.h"

#include <QCoreApplication>

namespace platform {

PackageInfo packageInfoFrom(const std::string& appName, const std::string& packageName,
                            const std::string& productVersion) {
  // Without a "+" this stands as it is: the whole version and an empty build number.
  PackageInfo info{appName, packageName, productVersion, ""};
  if (auto plus = productVersion.find('+'); plus != std::string::npos) {
    info.version = productVersion.substr(0, plus);
    info.buildNumber = productVersion.substr(plus + 1);
  }
  return info;
}

PackageInfo PackageInfoService::read() const {
  // The application name also serves as the package name.
  const std::string name = QCoreApplication::applicationName().toStdString();
  return packageInfoFrom(name, name, QCoreApplication::applicationVersion().toStdString());
}

}  // namespace platform
