/*
 * Declares the preference-backed store for the bounds of the two window layouts, with the text
 * conversion as static functions that need no store.
 */
#pragma once

#include <optional>
#include <string>

#include <QRectF>

#include "foundation/preferences.h"
#include "ui/shell/window_service.h"

namespace ui::shell {

// Window bounds in the preference store under "windowBoundsNormal" and
// "windowBoundsMinimized", as "left,top,width,height" (100.0,50.0,1045.0,640.0).
class PreferenceWindowBounds final : public WindowBoundsStore {
 public:
  // The preferences are kept by reference and must outlive this object.
  explicit PreferenceWindowBounds(foundation::Preferences& preferences = foundation::Preferences::system())
      : _preferences(preferences) {}

  std::optional<QRectF> loadNormalBounds() override;
  std::optional<QRectF> loadMinimizedBounds() override;
  void saveNormalBounds(const QRectF& bounds) override;
  void saveMinimizedBounds(const QRectF& bounds) override;

  // Reads back what boundsText writes; absent, empty or malformed text gives none.
  static std::optional<QRectF> parseBounds(const std::optional<std::string>& text);
  static std::string boundsText(const QRectF& bounds);

 private:
  std::optional<QRectF> load(const char* key);
  void save(const char* key, const QRectF& bounds);

  foundation::Preferences& _preferences;
};

}  // namespace ui::shell
