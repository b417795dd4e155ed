/*
 * Keeps the editable state of the mirror set-up dialog and works out what the dialog offers and
 * reports from it. Loading fills the rows, roles and source once; the edit methods then change
 * rows or source in place, and the const methods recompute options, problems, warnings and changes
 * at each call, so no derived list can go stale. The installed pairs stay as loaded beside the
 * edited rows, which lets the changes be told by comparing the two. The plan built here is what
 * the set-up run hands to the set-up program.
 */
#include "ui/pages/gps/mirror_dialog_model.h"

#include <algorithm>
#include <cctype>

#include "i18n/texts.h"

namespace ui {

namespace {

// Folds case so that "com5" and "COM5" compare equal. The cast to unsigned char is needed because
// std::toupper is undefined for negative char values.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// True for "com7" as well as "COM7"; a name shorter than three characters, such as "CO", fails on
// the size test before substr is taken.
bool startsWithCom(const std::string& name) {
  return name.size() >= 3 && upper(name.substr(0, 3)) == "COM";
}

QString q(const std::string& text) { return QString::fromStdString(text); }

QString mirrorText(const char* key, const i18n::Args& args = {}) {
  return i18n::t(QString("gps.mirror.") + key, args);
}

}  // namespace

// With index 2, a hidden a end gives "CNCA2" and a hidden b end "CNCB2". Callers must handle the
// empty result, which only a hidden end without an index gives.
std::optional<std::string> MirrorRow::effective(MirrorEnd end) const {
  if (const auto& n = name(end)) return n;
  if (!index) return std::nullopt;
  return (end == MirrorEnd::a ? "CNCA" : "CNCB") + std::to_string(*index);
}

// Two named ends give nothing, just as two hidden ones do: a copy needs one end to read and one
// hidden end.
std::optional<std::string> MirrorRow::readName() const {
  if (a && !b) return a;
  if (b && !a) return b;
  return std::nullopt;
}

void MirrorDialogModel::loaded(std::optional<gps::GpsMirrorConfig> mirror, gps::InstalledPairs installed,
                               std::set<int> reservedNumbers, std::vector<std::string> listedPorts,
                               std::optional<std::string> connectionPort) {
  // The names are turned into their shown form before the configuration is stored, because the
  // role matching below and the later source comparisons test them against shown names.
  if (mirror) {
    mirror->sourcePort = gps::portDisplayName(mirror->sourcePort);
    for (auto& output : mirror->outputs) output.readSide = gps::portDisplayName(output.readSide);
  }
  config = std::move(mirror);
  pairs = std::move(installed.pairs);
  driverProblem = installed.driverProblem;
  reserved = std::move(reservedNumbers);
  ports.clear();
  for (const auto& port : listedPorts) ports.push_back(gps::portDisplayName(port));
  rows.clear();
  for (const auto& pair : pairs) {
    MirrorRow row;
    row.index = pair.index;
    // An end still called by its identifier counts as hidden and stays empty in the row;
    // effective() builds the identifier again when it is needed.
    if (pair.a != pair.aId()) row.a = pair.a;
    if (pair.b != pair.bId()) row.b = pair.b;
    if (config) {
      for (std::size_t i = 0; i < config->outputs.size(); ++i) {
        // An output matches its pair by either end, without regard to case. The installed names
        // are compared, not the row's, so an end known only by its identifier is found too.
        const std::string side = upper(config->outputs[i].readSide);
        if (side == upper(pair.a) || side == upper(pair.b))
          row.role = config->roleOf(i) == gps::GpsMirrorRole::mapProgram ? MirrorRole::map : MirrorRole::app;
      }
    }
    rows.push_back(std::move(row));
  }
  source.reset();
  if (config) {
    source = config->sourcePort;
  } else if (connectionPort) {
    // This has to come after the ports, rows and roles are filled, since sourceCandidates() reads
    // them. If the GPS is connected to one of the mirror's own copies, that port is no candidate
    // and the source stays on automatic search.
    const auto shown = gps::portDisplayName(*connectionPort);
    const auto candidates = sourceCandidates();
    if (std::find(candidates.begin(), candidates.end(), shown) != candidates.end()) source = shown;
  }
  phase = MirrorPhase::choosing;
}

void MirrorDialogModel::addPair() { rows.push_back({}); }

void MirrorDialogModel::removeRow(std::size_t row) {
  if (row >= rows.size()) return;
  // A pair added in the dialog exists nowhere else, so its row is erased and the rows after it
  // move down by one. An installed pair keeps its row, marked as removed, so that plan() can list
  // it for removal and undoRemove() can bring it back.
  if (!rows[row].index) {
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
    return;
  }
  rows[row].removed = true;
  rows[row].role = MirrorRole::none;
}

// Only the mark is cleared. The role that removeRow() took away does not return and has to be
// chosen again.
void MirrorDialogModel::undoRemove(std::size_t row) {
  if (row < rows.size()) rows[row].removed = false;
}

void MirrorDialogModel::setRole(std::size_t row, MirrorRole role) {
  if (row >= rows.size()) return;
  // A role belongs to one row at most, so giving it to a row takes it from its former holder.
  // `none` may be shared by many rows and skips this.
  if (role != MirrorRole::none)
    for (auto& other : rows)
      if (other.role == role) other.role = MirrorRole::none;
  rows[row].role = role;
}

void MirrorDialogModel::setName(std::size_t row, MirrorEnd end, std::optional<std::string> name) {
  if (row >= rows.size()) return;
  (end == MirrorEnd::a ? rows[row].a : rows[row].b) = std::move(name);
}

void MirrorDialogModel::setSource(std::optional<std::string> port) { source = std::move(port); }

// Hidden ends of installed pairs count under their identifiers, while hidden ends of new pairs add
// nothing. Removed rows free their names for the others.
std::set<std::string> MirrorDialogModel::namesInUse(std::optional<std::size_t> exceptRow, MirrorEnd exceptEnd) const {
  std::set<std::string> names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].live()) continue;
    for (auto end : {MirrorEnd::a, MirrorEnd::b}) {
      // The end being edited is left out, otherwise its present name would count as taken by
      // itself.
      if (exceptRow && *exceptRow == i && end == exceptEnd) continue;
      if (const auto name = rows[i].effective(end)) names.insert(upper(*name));
    }
  }
  return names;
}

// The ends come from the pairs as installed, not from the edited rows, so a name chosen in the
// dialog does not alter a port's status.
std::vector<gps::PortStatusEntry> MirrorDialogModel::statuses() const {
  std::vector<std::string> ends;
  for (const auto& pair : pairs) {
    ends.push_back(pair.a);
    ends.push_back(pair.b);
  }
  return gps::portStatuses(ends, ports, reserved);
}

// The row must exist: at() throws std::out_of_range for a bad index, where the edit methods ignore
// it. The first option has no value and stands for a hidden end, which gives shownOption()
// something to fall back on.
std::vector<MirrorOption> MirrorDialogModel::nameOptions(std::size_t row, MirrorEnd end) const {
  std::vector<MirrorOption> options;
  const auto& r = rows.at(row);
  if (r.index) {
    const std::string id = (end == MirrorEnd::a ? "CNCA" : "CNCB") + std::to_string(*r.index);
    options.push_back({std::nullopt, mirrorText("hiddenEnd", {q(id)}), true});
  } else {
    options.push_back({std::nullopt, mirrorText("defaultHiddenEnd"), true});
  }
  const auto& own = r.name(end);
  // A name outside the port range (on Linux: any name other than the fixed
  // prefix's) is offered as it is.
  if (own && !startsWithCom(*own) && gps::virtualPortNumbers({*own}).empty()) options.push_back({own, q(*own), true});
  const auto inUse = namesInUse(row, end);
  for (const auto& status : statuses()) {
    // The end's present name skips the test for other pairs, so the current choice stays
    // selectable even if another row holds the same name.
    const bool isOwn = own && upper(*own) == upper(status.name);
    if (!isOwn && inUse.count(upper(status.name))) {
      options.push_back({status.name, mirrorText("portUsedByOtherPair", {q(status.name)}), false});
      continue;
    }
    // Ports in use or reserved stay selectable and only carry a note in their label; warnings()
    // repeats the matter once such a name is chosen.
    switch (status.status) {
      case gps::PortStatus::free:
      case gps::PortStatus::ours: options.push_back({status.name, q(status.name), true}); break;
      case gps::PortStatus::inUse: options.push_back({status.name, mirrorText("portInUse", {q(status.name)}), true}); break;
      case gps::PortStatus::reserved:
        options.push_back({status.name, mirrorText("portReserved", {q(status.name)}), true});
        break;
    }
  }
  return options;
}

// Gathers the possible names first, then takes away both ends of each live pair with a role, since
// the mirror must not read its own copy. With COM3 and COM5 listed and COM5 named on the map
// program's pair, only COM3 is left.
std::vector<std::string> MirrorDialogModel::sourceCandidates() const {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const auto& port : ports) add(port);
  // Named ends of pairs without a role are offered even when they are not listed as ports yet, so
  // a pair added in this dialog can serve as the source.
  for (const auto& row : rows) {
    if (!row.live() || row.role != MirrorRole::none) continue;
    if (row.a) add(*row.a);
    if (row.b) add(*row.b);
  }
  std::set<std::string> mirrored;
  for (const auto& row : rows) {
    if (!row.live() || row.role == MirrorRole::none) continue;
    for (auto end : {MirrorEnd::a, MirrorEnd::b})
      if (const auto name = row.effective(end)) mirrored.insert(upper(*name));
  }
  std::vector<std::string> out;
  for (const auto& name : names)
    if (!mirrored.count(upper(name)) && !gps::isEndIdentifier(name)) out.push_back(name);
  std::stable_sort(out.begin(), out.end(), gps::portNameLess);
  return out;
}

std::vector<MirrorOption> MirrorDialogModel::sourceOptions() const {
  std::vector<MirrorOption> options;
  options.push_back({std::nullopt, mirrorText("searchAutomatically"), true});
  const auto candidates = sourceCandidates();
  // A configured source that is no candidate, for instance because its device is unplugged, still
  // gets an entry. Without it shownOption() would fall back to automatic search.
  if (config && std::find(candidates.begin(), candidates.end(), config->sourcePort) == candidates.end())
    options.push_back({config->sourcePort, mirrorText("sourceCurrent", {q(config->sourcePort)}), true});
  for (const auto& name : candidates) {
    const bool configured = config && config->sourcePort == name;
    // The held ports may be noted by shown name or by device path, so both forms are looked up.
    // The configured source stays selectable even when it is among them.
    const bool printer = printerPorts.count(name) || printerPorts.count(gps::portPathFor(name));
    if (printer && !configured) options.push_back({name, mirrorText("sourceBusyPrinter", {q(name)}), false});
    else options.push_back({name, q(name), true});
  }
  return options;
}

bool MirrorDialogModel::willMirror() const {
  return rowWith(MirrorRole::map) != nullptr || rowWith(MirrorRole::app) != nullptr;
}

const MirrorRow* MirrorDialogModel::rowWith(MirrorRole role) const {
  for (const auto& row : rows)
    if (row.live() && row.role == role) return &row;
  return nullptr;
}

// The map program's copy comes before this program's whatever the row order, and changes() relies
// on that when it compares outputs by position. A row without exactly one named end is left out
// here and reported by problems().
std::vector<gps::MirrorOutputSpec> MirrorDialogModel::outputs() const {
  std::vector<gps::MirrorOutputSpec> out;
  for (auto role : {MirrorRole::map, MirrorRole::app}) {
    const auto* row = rowWith(role);
    if (!row) continue;
    if (const auto name = row->readName())
      out.push_back({*name, role == MirrorRole::map ? gps::kMapProgramLabel : gps::kAppLabel});
  }
  return out;
}

// Live rows go in with their edited names, hidden ends staying empty. Removed rows contribute only
// their index. Switching the mirror off is asked for only when one is configured and no live row
// holds a role.
gps::PortPlan MirrorDialogModel::plan(std::optional<gps::MirrorSpec> mirror) const {
  gps::PortPlan plan;
  for (const auto& row : rows) {
    if (row.live()) plan.pairs.push_back({row.index, row.a, row.b});
    else if (row.index) plan.remove.push_back(*row.index);
  }
  plan.mirror = std::move(mirror);
  plan.mirrorOff = !willMirror() && config.has_value();
  return plan;
}

QStringList MirrorDialogModel::problems() const {
  QStringList out;
  for (auto role : {MirrorRole::map, MirrorRole::app}) {
    const auto* row = rowWith(role);
    if (!row) continue;
    if (!row->a && !row->b) out << mirrorText("problemNoNamedEndLinux", {rowLabel(*row)});
    else if (row->a && row->b) out << mirrorText("problemNoHiddenEnd", {rowLabel(*row)});
  }
  const auto copies = outputs();
  std::optional<gps::MirrorSpec> mirror;
  // This mirror serves the check alone: a source left to automatic search is passed as an empty
  // name, and the run settles the real port and rate before it builds its own plan.
  if (!copies.empty()) mirror = gps::MirrorSpec{source.value_or(""), 4800, copies};
  for (const auto& problem : plan(mirror).problems(pairs)) {
    const QString n = problem.pair ? QString::number(*problem.pair) : QString();
    const QString name = q(problem.name.value_or(""));
    switch (problem.kind) {
      case gps::PlanProblemKind::pairMissing: out << mirrorText("problemPairMissing", {n}); break;
      case gps::PlanProblemKind::pairChangedAndRemoved: out << mirrorText("problemPairChangedAndRemoved", {n}); break;
      case gps::PlanProblemKind::invalidName: out << mirrorText("problemInvalidName", {name}); break;
      case gps::PlanProblemKind::nameTwice: out << mirrorText("problemNameTwice", {name}); break;
      case gps::PlanProblemKind::noCopies: out << mirrorText("problemNoCopies"); break;
      case gps::PlanProblemKind::readSideTwice: out << mirrorText("problemReadSideTwice", {name}); break;
      case gps::PlanProblemKind::readSideNoPair: out << mirrorText("problemReadSideNoPair", {name}); break;
      case gps::PlanProblemKind::readsOwnCopy: out << mirrorText("problemReadsOwnCopy"); break;
    }
  }
  return out;
}

// Warnings do not keep the operator from applying; canApply() looks at problems() only.
QStringList MirrorDialogModel::warnings() const {
  QStringList out;
  const auto all = statuses();
  for (const auto& row : rows) {
    if (!row.live()) continue;
    for (auto end : {MirrorEnd::a, MirrorEnd::b}) {
      const auto& name = row.name(end);
      if (!name) continue;
      for (const auto& status : all) {
        if (upper(status.name) != upper(*name)) continue;
        if (status.status == gps::PortStatus::inUse) out << mirrorText("warnPortInUse", {q(*name)});
        else if (status.status == gps::PortStatus::reserved) out << mirrorText("warnPortReserved", {q(*name)});
      }
    }
  }
  return out;
}

QStringList MirrorDialogModel::changes() const {
  QStringList out;
  for (const auto& row : rows) {
    const gps::Com0comPair* installed = nullptr;
    // Rows find their installed pair by index, not by position or name. A new row has no index, so
    // `installed` stays null and it is reported as a new pair.
    for (const auto& pair : pairs)
      if (row.index && pair.index == *row.index) installed = &pair;
    if (installed && row.removed) {
      out << mirrorText("changeRemovePair", {QString::number(installed->index), q(installed->a), q(installed->b)});
    } else if (installed) {
      for (auto end : {MirrorEnd::a, MirrorEnd::b}) {
        const std::string old = end == MirrorEnd::a ? installed->a : installed->b;
        const std::string now = row.effective(end).value_or("");
        // Effective names are compared, so hiding the end COM8 of pair 1 shows as a rename from
        // COM8 to CNCA1. A difference in case alone is not a change.
        if (upper(old) != upper(now))
          out << mirrorText("changeRename", {QString::number(installed->index), q(old), q(now)});
      }
    } else if (row.live()) {
      const QString hidden = mirrorText("defaultHiddenEnd");
      out << mirrorText("changeNewPair", {row.a ? q(*row.a) : hidden, row.b ? q(*row.b) : hidden});
    }
  }
  if (willMirror()) {
    const auto copies = outputs();
    // Without a chosen source the mirror counts as changed, because the port is found only during
    // the run. Unequal output counts make `same` false at once, which keeps the loop below from
    // indexing past the shorter list.
    bool same = config && source && config->sourcePort == *source && config->outputs.size() == copies.size();
    for (std::size_t i = 0; same && i < copies.size(); ++i)
      same = upper(config->outputs[i].readSide) == upper(copies[i].readSide);
    if (!same) {
      QStringList items;
      for (auto role : {MirrorRole::map, MirrorRole::app}) {
        const auto* row = rowWith(role);
        if (row && row->readName()) items << q(*row->readName()) + " (" + roleName(role) + ")";
      }
      const QString from = source ? q(*source) : mirrorText("anyAnsweringPort");
      out << mirrorText("changeMirror", {from, joinList(items)});
    }
  } else if (config) {
    out << mirrorText("changeMirrorOff");
  }
  return out;
}

// A mirror may be applied again even when nothing differs, whereas a dialog without a mirror needs
// at least one change. The phases `done` and `failed` both let a further run start.
bool MirrorDialogModel::canApply() const {
  if (phase == MirrorPhase::loading || phase == MirrorPhase::running) return false;
  if (!problems().isEmpty()) return false;
  return !changes().isEmpty() || willMirror();
}

QString MirrorDialogModel::rowLabel(const MirrorRow& row) {
  return row.index ? mirrorText("pairLabel", {*row.index}) : mirrorText("newPair");
}

QString MirrorDialogModel::roleName(MirrorRole role) {
  switch (role) {
    case MirrorRole::none: return mirrorText("roleNone");
    case MirrorRole::map: return mirrorText("roleMap");
    case MirrorRole::app: return mirrorText("roleApp");
  }
  return {};
}

QString MirrorDialogModel::joinList(const QStringList& items) {
  if (items.isEmpty()) return {};
  if (items.size() == 1) return items.front();
  return items.mid(0, items.size() - 1).join(", ") + " " + mirrorText("and") + " " + items.back();
}

// A disabled option with the wanted value is passed over. The result is 0 for an empty list as
// well, so a caller must not use it as an index without options.
std::size_t shownOption(const std::vector<MirrorOption>& options, const std::optional<std::string>& value) {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].enabled && options[i].value == value) return i;
  for (std::size_t i = 0; i < options.size(); ++i)
    if (!options[i].value) return i;
  return 0;
}

}  // namespace ui
