#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "gps/mirror/port_plan.h"
#include "gps/mirror/virtual_pairs.h"
#include "gps/mirror_config.h"

namespace ui {

enum class MirrorRole { none, map, app };
enum class MirrorEnd { a, b };
enum class MirrorPhase { loading, choosing, running, done, failed };

// One editable pair of the set-up dialog.
struct MirrorRow {
  std::optional<int> index;  // none: a pair added in the dialog
  std::optional<std::string> a;  // none: hidden
  std::optional<std::string> b;
  MirrorRole role = MirrorRole::none;
  bool removed = false;

  const std::optional<std::string>& name(MirrorEnd end) const { return end == MirrorEnd::a ? a : b; }
  // The end's name; a hidden end of an installed pair gives its identifier,
  // a hidden end of a new pair none.
  std::optional<std::string> effective(MirrorEnd end) const;
  // The only named end's name, when exactly one end is named.
  std::optional<std::string> readName() const;
  bool live() const { return !removed; }
  friend bool operator==(const MirrorRow&, const MirrorRow&) = default;
};

// One choice of a drop-down; a disabled one is shown greyed.
struct MirrorOption {
  std::optional<std::string> value;
  QString label;
  bool enabled = true;
  friend bool operator==(const MirrorOption&, const MirrorOption&) = default;
};

// What the set-up dialog shows and edits, with the lists computed from it.
// Port names are the names the operator sees: a link of the device folder
// shows as its bare name ("ttyVP5"), any other port as listed.
struct MirrorDialogModel {
  MirrorPhase phase = MirrorPhase::loading;
  std::optional<gps::GpsMirrorConfig> config;  // with the names shown
  std::vector<gps::Com0comPair> pairs;
  std::optional<int> driverProblem;
  std::vector<MirrorRow> rows;
  std::set<int> reserved;
  std::vector<std::string> ports;
  std::optional<std::string> source;  // none: search automatically
  std::set<std::string> printerPorts;  // the ports other parts of the program hold
  QString status;
  QString details;

  // Ends the loading: the rows of the installed pairs with their roles from
  // the configuration, the source (the configured one, else the GPS's open
  // port when it is a candidate), phase `choosing`.
  void loaded(std::optional<gps::GpsMirrorConfig> mirror, gps::InstalledPairs installed, std::set<int> reservedNumbers,
              std::vector<std::string> listedPorts, std::optional<std::string> connectionPort);

  void addPair();
  void removeRow(std::size_t row);
  void undoRemove(std::size_t row);
  void setRole(std::size_t row, MirrorRole role);
  void setName(std::size_t row, MirrorEnd end, std::optional<std::string> name);
  void setSource(std::optional<std::string> port);

  bool editable() const { return phase == MirrorPhase::choosing || phase == MirrorPhase::failed; }
  // The effective names (upper case) of both ends of every live row, leaving
  // out one end of one row.
  std::set<std::string> namesInUse(std::optional<std::size_t> exceptRow = std::nullopt,
                                   MirrorEnd exceptEnd = MirrorEnd::a) const;
  std::vector<gps::PortStatusEntry> statuses() const;
  std::vector<MirrorOption> nameOptions(std::size_t row, MirrorEnd end) const;
  std::vector<std::string> sourceCandidates() const;
  std::vector<MirrorOption> sourceOptions() const;
  bool willMirror() const;
  // The first live row holding `role`.
  const MirrorRow* rowWith(MirrorRole role) const;
  std::vector<gps::MirrorOutputSpec> outputs() const;
  gps::PortPlan plan(std::optional<gps::MirrorSpec> mirror) const;
  QStringList problems() const;
  QStringList warnings() const;
  QStringList changes() const;
  bool canApply() const;

  // The row's label: "Pair n" or "New".
  static QString rowLabel(const MirrorRow& row);
  static QString roleName(MirrorRole role);
  // Items joined as "a", "a and b", "a, b and c".
  static QString joinList(const QStringList& items);
};

// The option of `options` shown for `value`: the one with that value when it
// is enabled, else the one without a value.
std::size_t shownOption(const std::vector<MirrorOption>& options, const std::optional<std::string>& value);

}  // namespace ui
