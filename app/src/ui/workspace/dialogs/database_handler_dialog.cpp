/*
 * Shows the databases on disk and in the cloud on two tabs, and runs export, import, upload,
 * download, delete and replace as coroutines started from the buttons. What is shown comes from
 * _state: an operation changes it and calls render(), which rebuilds the rows and sets which
 * buttons can be used. The busy flag keeps a second operation from starting. Since the dialog can
 * be destroyed while an operation waits, each coroutine checks a QPointer to it after an await
 * before touching members. Replacing the database in use goes through one shared path of question,
 * replace and restart, whether the file came from disk or cloud.
 */
#include "ui/workspace/dialogs/database_handler_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "forestry_map/tiles/tile_provider.h"
#include "shared_theme/app_spacing.h"
#include "foundation/async.h"
#include "foundation/logger.h"
#include "i18n/app_locale.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "platform/file_dialogs.h"
#include "services/backend/database_handler.h"
#include "shared_theme/app_theme.h"
#include "ui/common/icon_button_name.h"
#include "ui/common/record_names.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/shell/shell_style.h"
#include "ui/common/icon_button_name.h"
#include "ui/shell/widgets/message_bars.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace ui::workspace {

using services::DatabaseHandler;
using services::DatabaseHandlerError;

// Takes what follows the last separator of either kind. In "C:\data/app.db" the slash is at 7 and
// the backslash at 2, so the text from 8 on, "app.db", is returned. Without a separator both
// searches give -1 and the whole path comes back; a path that ends in a separator gives an empty
// name.
QString baseName(const QString& path) {
  const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(at + 1);
}

// Works on its own copy of the list. The map tiles' cache file is dropped by name, since it lies
// among the databases but is not one to manage; the rest is sorted with the database in use first
// and then by file name, not by folder.
std::vector<std::string> listedDatabases(std::vector<std::string> paths) {
  auto nameOf = [](const std::string& path) { return baseName(QString::fromStdString(path)); };
  std::erase_if(paths, [&](const std::string& path) {
    return nameOf(path) == QLatin1String(forestry_map::kTileCacheFileName);
  });
  // The sort is stable, so files of the same name in different folders keep the order they were
  // listed in.
  std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
    const bool aInUse = nameOf(a) == QLatin1String(DatabaseHandler::kDatabaseInUse);
    const bool bInUse = nameOf(b) == QLatin1String(DatabaseHandler::kDatabaseInUse);
    // The name decides only when both or neither are the database in use. Comparing names first
    // would let "a.db" come before it, and mixing the two tests would break the strict ordering
    // the sort requires.
    if (aInUse != bInUse) return aInUse;
    return nameOf(a) < nameOf(b);
  });
  return paths;
}

namespace {

// A message about a replaced database, with the unsent records carried
// into the replacement when there were any.
QString withCarried(const QString& text, std::int64_t carried) {
  // With nothing carried the text stays as it is, so that no sentence about zero records is added.
  if (carried == 0) return text;
  return text + QLatin1Char(' ') + i18n::tn("database.unsentCarried", carried);
}

// A size in kB or MB, in the language's number form.
QString byteSize(std::int64_t bytes) {
  const QLocale locale(i18n::languageCode(i18n::currentLanguage()));
  // Below 1,000,000 bytes no decimals are shown, from there on one: 640,000 gives "640 kB" and
  // 1,500,000 gives "1.5 MB" in English. The SI format counts in steps of 1000, which matches the
  // threshold.
  if (bytes < 1000 * 1000) return locale.formattedDataSize(bytes, 0, QLocale::DataSizeSIFormat);
  return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The import bound in binary units ("2 GiB"), in the language's number form.
QString boundSize(std::int64_t bytes) {
  const QLocale locale(i18n::languageCode(i18n::currentLanguage()));
  return locale.formattedDataSize(bytes, 0, QLocale::DataSizeIecFormat);
}

// The text of a failed import, replace or download: the folder's want of
// room with what the import needs, anything else by its code.
QString failureText(const std::exception& error) {
  // Only the want of room needs the byte count from the error itself, so the exception is looked
  // at by its real type. Should the import texts have none for the code, the general error text is
  // used, so there is a message in either case.
  if (const auto* handlerError = dynamic_cast<const DatabaseHandlerError*>(&error)) {
    if (handlerError->code() == DatabaseHandlerError::kNoSpace) {
      i18n::ImportFacts facts;
      facts.needed = byteSize(handlerError->bytes());
      return i18n::importErrorText(handlerError->code(), facts).value_or(i18n::errorText(error));
    }
  }
  return i18n::errorText(error);
}

QStringList databaseFilters() {
  return {i18n::t("database.pickerTitle") + QStringLiteral(" (*.db *.sqlite *.sqlite3)")};
}

// Changes a copy of the widget's palette and sets it back, so the other colour roles stay as they
// were.
void colour(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

QLabel* heading(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// Empties a list before it is filled again. The old widgets are only hidden and marked "retired",
// and deleted later, because the rebuild may have been started by a click on one of them, whose
// event handler is still running. Until the event loop deletes them they remain children of the
// list, so code that searches the list must skip the retired ones.
void clearRows(QVBoxLayout* rows) {
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setProperty("retired", true);
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands the item over to the caller. Deleting it frees the layout's entry only, not
    // the widget; the stretch at the end has no widget and is freed here as well.
    delete item;
  }
}

// A row that selects itself when clicked.
class ClickableRow : public QFrame {
 public:
  ClickableRow(std::function<void()> clicked, QWidget* parent) : QFrame(parent), _clicked(std::move(clicked)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The callback may rebuild the list and retire this very row. As the row is then deleted later
    // and not at once, the call of the base class that follows still works on a live object.
    if (event->button() == Qt::LeftButton && _clicked) _clicked();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> _clicked;
};

// Sizes a question of wrapped texts to `width` and as high as its texts
// then need (shown at its narrowest, a long text would be cut).
void fitToWidth(QDialog& dialog, int width) {
  QLayout* layout = dialog.layout();
  // Activating the layout first makes it take in rows added just before, so that the height asked
  // for below is the current one.
  layout->activate();
  // Wrapped labels need more height the narrower they are, which a plain size hint does not tell.
  // The hint is used only when nothing in the layout depends on the width, and the result is never
  // below the layout's minimum.
  const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
  dialog.resize(width, std::max(height, layout->minimumSize().height()));
}

// The last row of a question before something is replaced (the database
// in use, a kept file): Cancel, the default (Enter cancels: what is
// replaced is lost), and Replace, both a glove's target; then the question
// is sized to its texts.
void endWithCancelOrReplace(QDialog& dialog, QVBoxLayout& column, QPushButton*& cancel, QPushButton*& replace) {
  // Hands the two buttons back through the reference parameters, so that the calling dialog can
  // keep them. It must be called after all other rows were added to the column, as the size is
  // measured at the end from what the layout then holds.
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel = new QPushButton(i18n::t("common.cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("cancel"));
  replace = new QPushButton(i18n::t("database.replace"), &dialog);
  replace->setObjectName(QStringLiteral("replace"));
  // Push buttons in a dialog are auto-default: with the focus on it, such a button would become
  // the one Enter presses. Switched off here, Replace has to be pressed on purpose.
  replace->setAutoDefault(false);
  cancel->setDefault(true);
  cancel->setFocus();
  for (QPushButton* button : {cancel, replace}) button->setMinimumHeight(shared_theme::kMinimumTarget);
  buttons->addWidget(cancel);
  buttons->addWidget(replace);
  column.addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(replace, &QPushButton::clicked, &dialog, &QDialog::accept);
  // The limits are set before the fit, and its width of 540 lies between them. openQuestion() may
  // narrow them again for a small dialog.
  dialog.setMinimumWidth(420);
  dialog.setMaximumWidth(560);
  fitToWidth(dialog, 540);
}

// The row of the Disk tab's list that shows the file at `path`, laid out
// where it shows; none when the list does not show it.
QWidget* shownRowOf(QWidget& list, const std::string& path) {
  // Rows made again after a change of state show from the next pass of the
  // event loop on; the question is placed now, so every row is shown and
  // laid out first (a row still hidden would take no room).
  QWidget* found = nullptr;
  // Only direct children are looked at, and those retired by clearRows() are passed over, since an
  // old row for the same path may still wait for its deletion.
  for (auto* row : list.findChildren<QWidget*>(QStringLiteral("localRow"), Qt::FindDirectChildrenOnly)) {
    if (row->property("retired").toBool()) continue;
    row->show();
    if (row->property("path").toString().toStdString() == path) found = row;
  }
  // The layout has to be run now, as the caller reads the row's position straight away; it would
  // otherwise still be the one from before the rows were shown.
  if (found && list.layout()) list.layout()->activate();
  return found;
}

QPushButton* actionButton(const QIcon& icon, const char* name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setIcon(icon);
  return button;
}

}  // namespace

// ---------------------------------------------------------------- questions

void QuestionPane::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  QPen pen(shell::ShellColors::current().muted, kFrameWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A pen draws centred on its line, so the rectangle is moved in by half the pen's width. The
  // whole frame then lies within the widget; drawn on the edge, its outer half would be cut off.
  const qreal half = kFrameWidth / 2.0;
  painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

// Shows a question inside this dialog, directly below the row it is about, otherwise above it,
// otherwise in the middle. The question is cut to the dialog's width first, since a narrower
// question is higher and its height decides where it fits. The call returns at once; the caller
// awaits the dialog's finished signal.
void DatabaseHandlerDialog::openQuestion(QDialog& question, const QWidget* row) {
  // The room the question takes within this dialog, a little inside its edges.
  constexpr int kInset = 8;
  // Reckoned in screen coordinates, because the question is a window of its own. A dialog of 500
  // by 560 leaves a room of 484 by 544, so a question that wants to be 540 wide is made 484 wide.
  const QRect room = QRect(mapToGlobal(QPoint(0, 0)), size()).adjusted(kInset, kInset, -kInset, -kInset);
  const int width = std::min(question.width(), room.width());
  // The minimum is lowered before the maximum is set. With a room of 384 a minimum of 420 would
  // otherwise still hold the question wider than the room.
  question.setMinimumWidth(std::min(question.minimumWidth(), width));
  question.setMaximumWidth(width);
  fitToWidth(question, width);
  // Placed once shown, at the size and with the frame it shows with.
  question.open();
  const QSize size = question.frameGeometry().size();
  const int x = room.left() + (room.width() - size.width()) / 2;
  // A question higher than the room starts at the room's top and runs over below, so that its
  // heading and first lines stay within the dialog.
  int y = room.top() + std::max(0, (room.height() - size.height()) / 2);
  if (row && row->isVisible()) {
    const QRect at(row->mapToGlobal(QPoint(0, 0)), row->size());
    // QRect::bottom() is the last row of pixels inside, hence the + 1 on both sides. A row at 100
    // with a height of 40 has its bottom at 139, so the question starts at 140; being 200 high it
    // ends before 340, which must not pass the end of the room. If neither below nor above has the
    // space, the centred position stands.
    if (at.bottom() + 1 + size.height() <= room.bottom() + 1) {
      y = at.bottom() + 1;
    } else if (at.top() - size.height() >= room.top()) {
      y = at.top() - size.height();
    }
  }
  question.move(x, y);
}

// ---------------------------------------------------------------- name dialog

ImportNameDialog::ImportNameDialog(const QString& proposed, QWidget* parent) : QuestionPane(parent) {
  // Only asks for a name, with that of the chosen file filled in. What was typed is not checked
  // here: importIncoming() reads the field after the dialog was accepted and has the name checked
  // there. Enter imports, unlike in the questions about deleting and replacing.
  setObjectName(QStringLiteral("importNameDialog"));
  setWindowTitle(i18n::t("database.importTitle"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* title = heading(this);
  title->setText(i18n::t("database.importTitle"));
  title->setFont(shared_theme::scaledFont(title->font(), 1.2));
  column->addWidget(title);
  column->addWidget(new QLabel(i18n::t("database.importAs"), this));
  auto* caption = new QLabel(i18n::t("database.nameLabel"), this);
  caption->setFont(shared_theme::scaledFont(caption->font(), 0.85));
  column->addWidget(caption);
  _field = new QLineEdit(proposed, this);
  _field->setObjectName(QStringLiteral("name"));
  _field->setPlaceholderText(QStringLiteral("app.db"));
  column->addWidget(_field);
  auto* hint = new QLabel(i18n::t("database.importHint"), this);
  hint->setWordWrap(true);
  hint->setFont(shared_theme::scaledFont(hint->font(), 0.85));
  colour(hint, shell::ShellColors::current().muted);
  column->addWidget(hint);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _cancel = new QPushButton(i18n::t("common.cancel"), this);
  _cancel->setObjectName(QStringLiteral("cancel"));
  _cancel->setFlat(true);
  _import = new QPushButton(i18n::t("common.import"), this);
  _import->setObjectName(QStringLiteral("import"));
  _import->setDefault(true);
  buttons->addWidget(_cancel);
  buttons->addWidget(_import);
  column->addLayout(buttons);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_import, &QPushButton::clicked, this, &QDialog::accept);
  _field->setFocus();
  setMinimumWidth(380);
}

// Asks before a file is deleted and says what would be lost with it. The caller has counted the
// unsent records beforehand; this dialog only words the result, and deletes nothing itself.
DeleteDatabaseDialog::DeleteDatabaseDialog(const QString& name, bool inUse, const DatabaseHandler::LostUnsent& unsent,
                                           QWidget* parent)
    : QuestionPane(parent) {
  setObjectName(QStringLiteral("deleteDatabaseDialog"));
  setWindowTitle(i18n::t("database.deleteTitle"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* title = heading(this);
  title->setText(i18n::t("database.deleteTitle"));
  column->addWidget(title);
  // The question for another file also names the database in use, so that the two are not mixed
  // up.
  _question = new QLabel(inUse ? i18n::t("database.confirmDeleteInUse", {name})
                               : i18n::t("database.confirmDeleteFile",
                                         {name, QString::fromLatin1(DatabaseHandler::kDatabaseInUse)}),
                         this);
  _question->setObjectName(QStringLiteral("question"));
  _question->setWordWrap(true);
  column->addWidget(_question);
  const bool unread = unsent.unread > 0 || unsent.unreadUncounted;
  // The banner is left out only when the count is known to be zero and nothing was unreadable. A
  // missing count is not the same as zero: it is shown as a warning with its reason.
  if (!unsent.count || *unsent.count > 0 || unread) {
    // Not counted: a write cut off is told by the journal that holds it.
    const QString notCounted =
        unsent.notCounted == DatabaseHandlerError::kPendingJournal
            ? i18n::t("database.deleteUnsentJournal", {name + QStringLiteral("-journal")})
        : unsent.notCounted == DatabaseHandlerError::kPendingLog
            ? i18n::t("database.deleteUnsentLog", {name + QStringLiteral("-wal")})
        : unsent.notCounted == DatabaseHandlerError::kBeingWritten
            ? i18n::t("database.deleteUnsentBeingWritten")
            : i18n::t("database.deleteUnsentUnknown");
    // Up to two sentences are joined: one on the unsent records, one on what could not be read.
    // With a count of 3 and 2 unread both appear; with a count of 0 and 2 unread only the second
    // does.
    QStringList texts;
    if (!unsent.count) {
      texts << notCounted;
    } else if (*unsent.count > 0) {
      texts << i18n::tn("database.unsentWillBeLost", *unsent.count);
    }
    // A damaged file: what could not be read of it is counted apart.
    if (unsent.unreadUncounted) {
      texts << i18n::t("database.deleteUnreadUncounted");
    } else if (unsent.unread > 0) {
      texts << i18n::tn("database.deleteUnread", unsent.unread);
    }
    _unsent = new QLabel(texts.join(QLatin1Char(' ')), this);
    _unsent->setObjectName(QStringLiteral("unsent"));
    _unsent->setWordWrap(true);
    _unsent->setProperty("role", "errorBanner");
    column->addWidget(_unsent);
  }
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _cancel = new QPushButton(i18n::t("common.cancel"), this);
  _cancel->setObjectName(QStringLiteral("cancel"));
  _delete = new QPushButton(i18n::t("common.delete"), this);
  _delete->setObjectName(QStringLiteral("delete"));
  // A removing action: a text button in the error colour, told apart from
  // the filled Cancel.
  _delete->setProperty("role", "dangerButton");
  _delete->setMinimumHeight(shared_theme::kMinimumTarget);
  // Deleting cannot be undone: Enter cancels.
  _delete->setAutoDefault(false);
  // Cancel has both the default and the focus, so that Enter and Space alike leave the file alone.
  _cancel->setDefault(true);
  _cancel->setFocus();
  buttons->addWidget(_cancel);
  buttons->addWidget(_delete);
  column->addLayout(buttons);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_delete, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(380);
  setMaximumWidth(560);
  // Comes last, as the height follows from the texts added above and the question may be one or
  // two paragraphs long.
  fitToWidth(*this, 460);
}

// Puts a Replacement into words before the database in use is exchanged. Each fact gets a label of
// its own, made only when there is something to tell, so the label members are assigned only for
// the facts that apply. The facts that call for care carry the "errorBanner" role. The figures are
// taken as given; nothing is counted here.
ReplaceDatabaseDialog::ReplaceDatabaseDialog(const QString& source,
                                             const DatabaseHandler::Replacement& replacement, QWidget* parent)
    : QuestionPane(parent) {
  using Owner = DatabaseHandler::Owner;
  setObjectName(QStringLiteral("replaceDatabaseDialog"));
  setWindowTitle(i18n::t("database.replaceTitle"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* title = heading(this);
  title->setText(i18n::t("database.replaceTitle"));
  column->addWidget(title);
  auto* text = new QLabel(i18n::t("database.confirmReplace", {source}), this);
  text->setObjectName(QStringLiteral("question"));
  text->setWordWrap(true);
  column->addWidget(text);
  // Stays empty for an owner that is none of the three cases below, and then no owner label is
  // made.
  QString owner;
  if (replacement.owner == Owner::otherMachine) {
    owner = i18n::t("database.ownerOtherMachine");
  } else if (replacement.owner == Owner::nobody) {
    owner = i18n::t("database.ownerNobody");
  } else if (replacement.owner == Owner::otherAccount) {
    owner = i18n::t("database.ownerOtherAccount", {QString::fromStdString(replacement.account)});
  }
  if (!owner.isEmpty()) {
    _owner = new QLabel(owner, this);
    _owner->setObjectName(QStringLiteral("owner"));
    _owner->setWordWrap(true);
    _owner->setProperty("role", "errorBanner");
    column->addWidget(_owner);
  }
  if (replacement.unsent > 0) {
    // The same number is worded in two ways: without a pairing the records wait for one, otherwise
    // they go over.
    _unsent = new QLabel(i18n::tn(replacement.unpaired() ? "database.unsentWaitForPairing" : "database.unsentGoOver",
                                  replacement.unsent),
                         this);
    _unsent->setObjectName(QStringLiteral("unsent"));
    _unsent->setWordWrap(true);
    column->addWidget(_unsent);
  }
  if (replacement.own > 0) {
    // The order of the tests matters: a file that was made elsewhere is told as such even when it
    // is unpaired too.
    const char* id = replacement.madeElsewhere() ? "database.ownUnsentMadeElsewhere"
                     : replacement.unpaired()    ? "database.ownUnsentWaitForPairing"
                                                 : "database.ownUnsent";
    _own = new QLabel(i18n::tn(id, replacement.own), this);
    _own->setObjectName(QStringLiteral("own"));
    _own->setWordWrap(true);
    column->addWidget(_own);
  }
  // Told only together with the file's own unsent records; without any of those the missing record
  // has no bearing on the question.
  if (replacement.own > 0 && replacement.withoutRecord) {
    _withoutRecord = new QLabel(i18n::t("database.fileWithoutRecord"), this);
    _withoutRecord->setObjectName(QStringLiteral("withoutRecord"));
    _withoutRecord->setWordWrap(true);
    column->addWidget(_withoutRecord);
  }
  if (replacement.sentSince > 0) {
    _sentSince = new QLabel(i18n::tn("database.sentSince", replacement.sentSince), this);
    _sentSince->setObjectName(QStringLiteral("sentSince"));
    _sentSince->setWordWrap(true);
    column->addWidget(_sentSince);
  }
  if (replacement.notGoingOver > 0) {
    // The names may be fewer than the records, so the full count goes along with them to
    // recordNames().
    _notGoingOver = new QLabel(i18n::tn("database.notGoingOver", replacement.notGoingOver,
                                        {recordNames(replacement.notGoingOverNames, replacement.notGoingOver)}),
                               this);
    _notGoingOver->setObjectName(QStringLiteral("notGoingOver"));
    _notGoingOver->setWordWrap(true);
    _notGoingOver->setProperty("role", "errorBanner");
    column->addWidget(_notGoingOver);
  }
  if (replacement.maybeSentSince > 0) {
    // The count, and under it what the first few are known by, so that the
    // operator can look them up before they are sent again.
    QString text = i18n::tn("database.maybeSentSince", replacement.maybeSentSince);
    if (!replacement.maybeSentSinceNames.empty()) {
      text += QLatin1Char('\n') +
              i18n::t("database.maybeSentSinceNames",
                      {recordNames(replacement.maybeSentSinceNames, replacement.maybeSentSince)});
    }
    _maybeSentSince = new QLabel(text, this);
    _maybeSentSince->setObjectName(QStringLiteral("maybeSentSince"));
    _maybeSentSince->setWordWrap(true);
    _maybeSentSince->setProperty("role", "errorBanner");
    column->addWidget(_maybeSentSince);
  }
  if (replacement.unreadable > 0) {
    _unreadable = new QLabel(i18n::tn("database.unreadable", replacement.unreadable), this);
    _unreadable->setObjectName(QStringLiteral("unreadable"));
    _unreadable->setWordWrap(true);
    column->addWidget(_unreadable);
  }
  if (replacement.leftBehind > 0) {
    _leftBehind = new QLabel(i18n::tn("database.unsentLeftBehind", replacement.leftBehind), this);
    _leftBehind->setObjectName(QStringLiteral("leftBehind"));
    _leftBehind->setWordWrap(true);
    _leftBehind->setProperty("role", "errorBanner");
    column->addWidget(_leftBehind);
  }
  if (replacement.keptAside) {
    const QString name = QString::fromStdString(replacement.keptAside->name);
    const std::optional<std::int64_t>& unsent = replacement.keptAside->unsent;
    // A file no import takes as it is: its records are not sent by the
    // program, and it is kept for repair.
    const bool forRepair = replacement.keptAside->forRepair;
    // Four texts come from two choices: whether the kept file is there for repair, and whether its
    // unsent records could be counted. Only the counted ones go through tn(), which picks the
    // plural form by the number.
    QString text = unsent ? i18n::tn(forRepair ? "database.keptAsideForRepair" : "database.keptAside", *unsent, {name})
                          : i18n::t(forRepair ? "database.keptAsideForRepairUncounted" : "database.keptAsideUncounted",
                                    {name});
    // A damaged file: what could be read of it goes over (told above), and
    // what could not is counted apart.
    if (const auto& kept = *replacement.keptAside; kept.damaged) {
      text = kept.unreadUncounted ? i18n::t("database.keptAsideDamagedUncounted", {name})
             : kept.unread > 0    ? i18n::tn("database.keptAsideDamaged", kept.unread, {name})
                                  : i18n::t("database.keptAsideDamagedAllRead", {name});
    }
    _keptAside = new QLabel(text, this);
    _keptAside->setObjectName(QStringLiteral("keptAsideNote"));
    _keptAside->setWordWrap(true);
    column->addWidget(_keptAside);
  }
  endWithCancelOrReplace(*this, *column, _cancel, _replace);
}

// Asks before an import overwrites a file of the same name in the folder. The kind decides the
// title and the first text, from a file the program had put aside to a plain existing one, and the
// second text says whether unsent records would go with it.
ReplaceKeptDatabaseDialog::ReplaceKeptDatabaseDialog(const QString& name, DatabaseHandler::Kept kept,
                                                     std::optional<std::int64_t> unsent, QWidget* parent)
    : QuestionPane(parent) {
  setObjectName(QStringLiteral("replaceKeptDatabaseDialog"));
  const bool keptFile = kept != DatabaseHandler::Kept::none;
  const QString titleText = i18n::t(keptFile ? "database.keptTitle" : "database.existingTitle");
  setWindowTitle(titleText);
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* title = heading(this);
  title->setText(titleText);
  title->setWordWrap(true);
  column->addWidget(title);
  const char* what = kept == DatabaseHandler::Kept::foreign     ? "database.keptForeign"
                     : kept == DatabaseHandler::Kept::replaced  ? "database.keptReplaced"
                     : kept == DatabaseHandler::Kept::notOpened ? "database.keptNotOpened"
                                                                : "database.existingFile";
  _kept = new QLabel(i18n::t(what, {name}), this);
  _kept->setObjectName(QStringLiteral("kept"));
  _kept->setWordWrap(true);
  column->addWidget(_kept);
  // Three cases: no count means that it is unknown, 0 that all was sent, and anything above is
  // named by number. Both the unknown and the positive case are marked as a warning.
  _unsent = new QLabel(unsent ? (*unsent > 0 ? i18n::tn("database.keptUnsent", *unsent) : i18n::t("database.keptAllSent"))
                              : i18n::t("database.keptUnsentUnknown"),
                       this);
  _unsent->setObjectName(QStringLiteral("unsent"));
  _unsent->setWordWrap(true);
  if (!unsent || *unsent > 0) _unsent->setProperty("role", "errorBanner");
  column->addWidget(_unsent);
  endWithCancelOrReplace(*this, *column, _cancel, _replace);
}

// ---------------------------------------------------------------- dialog

DatabaseHandlerDialog::DatabaseHandlerDialog(DatabaseHandler& handler, platform::FileDialogs& dialogs,
                                             shell::MessageBars* bars, std::function<QDateTime()> localNow,
                                             QWidget* parent)
    : QDialog(parent), _handler(handler), _dialogs(dialogs), _bars(bars), _now(std::move(localNow)) {
  // Builds the widgets once, mostly without texts: render() sets those, so that a change of
  // language needs only another render(). The first one comes at the latest with
  // loadLocalDatabases() at the end, since a QCoro task runs at once up to its first wait. All the
  // members that render() uses must therefore exist before that point.
  setObjectName(QStringLiteral("databaseHandlerDialog"));
  setModal(true);
  setMaximumSize(500, 600);
  resize(500, 560);
  // The caller can pass in a clock of its own; without one the system's local time is used.
  if (!_now) _now = [] { return QDateTime::currentDateTime(); };
  const auto colors = shell::ShellColors::current();
  QStyle* s = style();
  auto* column = new QVBoxLayout(this);
  auto* header = new QHBoxLayout();
  auto* icon = new QLabel(this);
  icon->setPixmap(s->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  header->addWidget(icon);
  _title = new QLabel(this);
  QFont titleFont = shared_theme::scaledFont(_title->font(), 1.4);
  titleFont.setBold(true);
  _title->setFont(titleFont);
  colour(_title, colors.onSurface);
  header->addWidget(_title, 1);
  column->addLayout(header);
  _tabs = new QTabBar(this);
  _tabs->setObjectName(QStringLiteral("tabs"));
  _tabs->addTab(s->standardIcon(QStyle::SP_DriveNetIcon), QString());
  _tabs->addTab(s->standardIcon(QStyle::SP_DirIcon), QString());
  _tabs->setExpanding(true);
  column->addWidget(_tabs);
  _error = new QLabel(this);
  _error->setObjectName(QStringLiteral("error"));
  _error->setWordWrap(true);
  colour(_error, colors.error);
  column->addWidget(_error);
  _drainText = new QLabel(this);
  _drainText->setObjectName(QStringLiteral("drainText"));
  _drainText->setWordWrap(true);
  column->addWidget(_drainText);
  _drainBar = new QProgressBar(this);
  _drainBar->setObjectName(QStringLiteral("drainBar"));
  _drainBar->setTextVisible(false);
  column->addWidget(_drainBar);
  _downloadRow = new QWidget(this);
  _downloadRow->setObjectName(QStringLiteral("downloadRow"));
  auto* downloadLine = new QHBoxLayout(_downloadRow);
  downloadLine->setContentsMargins(0, 0, 0, 0);
  auto* downloadColumn = new QVBoxLayout();
  _downloadText = new QLabel(_downloadRow);
  _downloadText->setObjectName(QStringLiteral("downloadText"));
  _downloadText->setWordWrap(true);
  downloadColumn->addWidget(_downloadText);
  _downloadBar = new QProgressBar(_downloadRow);
  _downloadBar->setObjectName(QStringLiteral("downloadBar"));
  _downloadBar->setTextVisible(false);
  downloadColumn->addWidget(_downloadBar);
  downloadLine->addLayout(downloadColumn, 1);
  _cancelDownload = new QPushButton(_downloadRow);
  _cancelDownload->setObjectName(QStringLiteral("cancelDownload"));
  _cancelDownload->setMinimumHeight(shared_theme::kMinimumTarget);
  downloadLine->addWidget(_cancelDownload);
  column->addWidget(_downloadRow);
  connect(_cancelDownload, &QPushButton::clicked, this, &DatabaseHandlerDialog::cancelDownload);
  _pages = new QStackedWidget(this);
  column->addWidget(_pages, 1);

  // Both pages have the same scrolling list. The lambda fills the caller's two pointers: the
  // widget that the rows are children of, and the layout they are added to. renderLocal() and
  // renderCloud() replace the contents of the latter.
  auto makeList = [this](QWidget* page, QVBoxLayout* pageColumn, QWidget*& list, QVBoxLayout*& rows) {
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list = new QWidget(scroll);
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    scroll->setWidget(list);
    pageColumn->addWidget(scroll, 1);
  };

  auto* cloudPage = new QWidget(_pages);
  auto* cloudColumn = new QVBoxLayout(cloudPage);
  cloudColumn->setContentsMargins(0, 0, 0, 0);
  _cloudHeading = heading(cloudPage);
  cloudColumn->addWidget(_cloudHeading);
  makeList(cloudPage, cloudColumn, _cloudList, _cloudRows);
  _upload = actionButton(s->standardIcon(QStyle::SP_ArrowUp), "upload", cloudPage);
  cloudColumn->addWidget(_upload);
  _pages->addWidget(cloudPage);

  auto* diskPage = new QWidget(_pages);
  auto* diskColumn = new QVBoxLayout(diskPage);
  diskColumn->setContentsMargins(0, 0, 0, 0);
  _localHeading = heading(diskPage);
  diskColumn->addWidget(_localHeading);
  _notOpenedNote = new QLabel(diskPage);
  _notOpenedNote->setObjectName(QStringLiteral("notSetAsideNote"));
  _notOpenedNote->setWordWrap(true);
  _notOpenedNote->setProperty("role", "errorBanner");
  diskColumn->addWidget(_notOpenedNote);
  _newDatabase = new QPushButton(diskPage);
  _newDatabase->setObjectName(QStringLiteral("newDatabaseButton"));
  diskColumn->addWidget(_newDatabase);
  makeList(diskPage, diskColumn, _localList, _localRows);
  auto* diskButtons = new QHBoxLayout();
  _export = actionButton(s->standardIcon(QStyle::SP_DialogSaveButton), "export", diskPage);
  _importButton = actionButton(shell::shellIcon(shell::IconKind::download, colors.onPrimary), "import", diskPage);
  diskButtons->addWidget(_export);
  diskButtons->addWidget(_importButton);
  diskColumn->addLayout(diskButtons);
  _pages->addWidget(diskPage);

  auto* closeRow = new QHBoxLayout();
  closeRow->addStretch(1);
  _close = new QPushButton(this);
  _close->setObjectName(QStringLiteral("close"));
  closeRow->addWidget(_close);
  column->addLayout(closeRow);

  // The signal for clicks is used rather than the one for a changed index. It also comes for the
  // tab already shown, so another click on the cloud tab loads the list again, and it does not
  // come when render() sets the index. A click beside the tabs gives -1 and is ignored.
  connect(_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index >= 0) showTab(index);
  });
  connect(_upload, &QPushButton::clicked, this,
          [this] { foundation::startDetached(uploadToCloud(), "DatabaseHandlerDialog: upload"); });
  connect(_export, &QPushButton::clicked, this,
          [this] { foundation::startDetached(exportToDisk(), "DatabaseHandlerDialog: export"); });
  connect(_importButton, &QPushButton::clicked, this,
          [this] { foundation::startDetached(importFromDisk(), "DatabaseHandlerDialog: import"); });
  connect(_newDatabase, &QPushButton::clicked, this,
          [this] { foundation::startDetached(startNewDatabase(), "DatabaseHandlerDialog: new database"); });
  // reject() is virtual, so this reaches the dialog's own version, which stops a running transfer
  // first and refuses to close during a replace.
  connect(_close, &QPushButton::clicked, this, &QDialog::reject);
  i18n::relabelOnLanguageChange(this, [this] { render(); });
  // Both lists load side by side, each with its own loading flag, so one can be shown while the
  // other still waits.
  foundation::startDetached(loadLocalDatabases(), "DatabaseHandlerDialog: local list");
  foundation::startDetached(loadCloudFiles(), "DatabaseHandlerDialog: cloud list");
}

// The cloud list is fetched again on each visit, as others may change it; the local one is loaded
// at the start and after the operations that change it.
void DatabaseHandlerDialog::showTab(int tab) {
  _state.tab = tab;
  render();
  if (tab == kCloudTab) foundation::startDetached(loadCloudFiles(), "DatabaseHandlerDialog: cloud list");
}

// Brings every widget in line with _state and can be called at any time and as often as needed.
// Code that changes _state calls it afterwards instead of touching the widgets. Both lists are
// built anew each time, so pointers to rows or their buttons do not last beyond the next call.
// stateChanged() is emitted at the end, when all is up to date.
void DatabaseHandlerDialog::render() {
  setWindowTitle(i18n::t("database.management"));
  _title->setText(i18n::t("database.management"));
  _tabs->setTabText(0, i18n::t("database.cloud"));
  _tabs->setTabText(1, i18n::t("database.disk"));
  if (_tabs->currentIndex() != _state.tab) {
    // The index follows the state here and is no choice of the user, so the tab bar's signals are
    // held back while it is set.
    const QSignalBlocker block(_tabs);
    _tabs->setCurrentIndex(_state.tab);
  }
  _pages->setCurrentIndex(_state.tab);
  _error->setText(_state.error);
  _error->setVisible(!_state.error.isEmpty());
  _drainText->setVisible(_state.draining);
  _drainBar->setVisible(_state.draining);
  if (_state.draining) {
    _drainText->setText(i18n::t("database.sendingUnsent", {QString::number(_state.unsentLeft)}));
    // The maximum is at least 1, because a range from 0 to 0 would turn the bar into a busy
    // indicator with no position.
    _drainBar->setRange(0, static_cast<int>(std::max<std::size_t>(_state.drains, 1)));
    _drainBar->setValue(static_cast<int>(_state.drainsDone));
  }
  _cloudHeading->setText(i18n::t("database.cloudTitle"));
  _localHeading->setText(i18n::t("database.localTitle"));
  _upload->setText(i18n::t("common.upload"));
  _export->setText(i18n::t("database.exportToDisk"));
  _importButton->setText(i18n::t("database.importFromDisk"));
  // Asked anew on each render and not kept in _state. The note and the button for a new database
  // appear only while there is such a reason.
  const std::optional<DatabaseHandler::NotOpened> notOpened = DatabaseHandler::notOpened();
  _notOpenedNote->setVisible(notOpened.has_value());
  _newDatabase->setVisible(notOpened.has_value());
  if (notOpened) {
    _notOpenedNote->setText(i18n::t(*notOpened == DatabaseHandler::NotOpened::rowsCollide     ? "database.notSetAsideRows"
                                    : *notOpened == DatabaseHandler::NotOpened::rowsMissing   ? "database.notSetAsideMissing"
                                    : *notOpened == DatabaseHandler::NotOpened::moduleMissing ? "database.notSetAsideModule"
                                    : *notOpened == DatabaseHandler::NotOpened::damaged       ? "database.notSetAsideDamaged"
                                                                                              : "database.notSetAsideOther"));
    _newDatabase->setText(i18n::t("database.newDatabase"));
  }
  _close->setText(i18n::t("common.close"));
  // Reading a file from disk and downloading one share the same row, bar and cancel button. The
  // reading is looked at first and decides both the name shown and the choice of texts.
  const bool reading = !_state.importing.empty();
  const bool downloading = !_state.downloading.empty() || reading;
  _downloadRow->setVisible(downloading);
  if (downloading) {
    const QString name = QString::fromStdString(reading ? _state.importing : _state.downloading);
    // A total of 0 or below means that the size is not known; followTransfer() starts with -1.
    // Then only the bytes received so far can be told for a download, and the bar runs without a
    // position.
    if (_state.total > 0) {
      _downloadText->setText(i18n::t(reading ? "database.readingOf" : "database.downloadingOf",
                                     {name, byteSize(_state.received), byteSize(_state.total)}));
      // Per mille: the bar's range is an int, a file's size may not be.
      _downloadBar->setRange(0, 1000);
      // The product is formed in 64 bits before the division. Of 3,000,000,000 bytes, 750,000,000
      // received give 250. The clamp holds the bar at 1000 should more arrive than was announced.
      _downloadBar->setValue(static_cast<int>(std::clamp<std::int64_t>(_state.received * 1000 / _state.total, 0, 1000)));
    } else {
      _downloadText->setText(reading ? i18n::t("database.reading", {name})
                                     : i18n::t("database.downloading", {name, byteSize(_state.received)}));
      _downloadBar->setRange(0, 0);
    }
    _cancelDownload->setText(i18n::t("common.cancel"));
  }
  const bool haveLocal = !_state.localDatabases.empty();
  // Export and upload take the selected file and so need at least one in the list; an import works
  // with an empty list as well.
  _upload->setEnabled(!_state.busy && haveLocal);
  _export->setEnabled(!_state.busy && haveLocal);
  _importButton->setEnabled(!_state.busy);
  _newDatabase->setEnabled(!_state.busy);
  // A download or a read from disk can be closed (it ends); another
  // operation runs to its end.
  _close->setEnabled(!_state.busy || downloading);
  renderLocal();
  renderCloud();
  emit stateChanged();
}

void DatabaseHandlerDialog::renderLocal() {
  const auto colors = shell::ShellColors::current();
  clearRows(_localRows);
  if (_state.loadingLocal) {
    _localRows->addWidget(new BusySpinner(24, _localList), 0, Qt::AlignCenter);
  } else if (_state.localDatabases.empty()) {
    auto* none = new QLabel(i18n::t("database.noneLocal"), _localList);
    none->setAlignment(Qt::AlignCenter);
    _localRows->addWidget(none);
  } else {
    // The selected index is kept over a reload and can point past the end afterwards: with 3
    // selected and two files left, row 1 is marked. The bound is valid only because the empty list
    // was dealt with in the branch above.
    const int selected = std::clamp(_state.selected, 0, static_cast<int>(_state.localDatabases.size()) - 1);
    for (int i = 0; i < static_cast<int>(_state.localDatabases.size()); ++i) {
      const QString path = QString::fromStdString(_state.localDatabases[i]);
      // The index may be captured because the rows are rebuilt whenever the list changes; a row
      // that can be clicked belongs to the current list.
      auto* row = new ClickableRow([this, i] { select(i); }, _localList);
      row->setObjectName(QStringLiteral("localRow"));
      // This property and the object name are what shownRowOf() finds the row by when the question
      // about deleting is placed next to it.
      row->setProperty("path", path);
      if (i == selected) {
        row->setAutoFillBackground(true);
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, colors.primaryContainer);
        row->setPalette(palette);
      }
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(6, 4, 4, 4);
      auto* icon = new QLabel(row);
      QIcon storage = style()->standardIcon(QStyle::SP_DriveHDIcon);
      icon->setPixmap(storage.pixmap(24, 24, i == selected ? QIcon::Normal : QIcon::Disabled));
      line->addWidget(icon);
      auto* texts = new QVBoxLayout();
      texts->setSpacing(0);
      auto* name = new QLabel(baseName(path), row);
      if (i == selected) colour(name, colors.primary);
      texts->addWidget(name);
      auto* full = new ElidedLabel(row);
      full->setFullText(path);
      full->setFont(shared_theme::scaledFont(full->font(), 0.8));
      colour(full, colors.muted);
      texts->addWidget(full);
      line->addLayout(texts, 1);
      auto* remove = new QToolButton(row);
      remove->setObjectName(QStringLiteral("delete"));
      remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
      remove->setAutoRaise(true);
      nameIconButton(*remove, i18n::t("database.deleteFile", {baseName(path)}));
      remove->setEnabled(!_state.busy);
      // The path is copied into the handler rather than the index, so the deletion is tied to the
      // file this row shows, whatever is selected.
      connect(remove, &QToolButton::clicked, this, [this, p = path.toStdString()] {
        foundation::startDetached(deleteDatabase(p), "DatabaseHandlerDialog: delete");
      });
      line->addWidget(remove);
      _localRows->addWidget(row);
    }
  }
  // Takes up the spare height so that the rows stay at the top. It is an item of the layout like
  // the rows, and clearRows() removes it before the next build.
  _localRows->addStretch(1);
}

// Works like renderLocal(), but its rows cannot be selected: each has its own download button,
// while an upload takes what is selected on the other tab.
void DatabaseHandlerDialog::renderCloud() {
  const auto colors = shell::ShellColors::current();
  clearRows(_cloudRows);
  if (_state.loadingCloud) {
    _cloudRows->addWidget(new BusySpinner(24, _cloudList), 0, Qt::AlignCenter);
  } else if (_state.cloudFiles.empty()) {
    auto* none = new QLabel(i18n::t("database.noneCloud"), _cloudList);
    none->setAlignment(Qt::AlignCenter);
    _cloudRows->addWidget(none);
  } else {
    for (const auto& file : _state.cloudFiles) {
      auto* row = new QFrame(_cloudList);
      row->setObjectName(QStringLiteral("cloudRow"));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(6, 2, 4, 2);
      auto* icon = new QLabel(row);
      icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(24, 24));
      line->addWidget(icon);
      auto* name = new ElidedLabel(row);
      name->setFullText(QString::fromStdString(file.name));
      line->addWidget(name, 1);
      auto* download = new QToolButton(row);
      download->setObjectName(QStringLiteral("download"));
      download->setIcon(shell::shellIcon(shell::IconKind::download, colors.primary));
      download->setAutoRaise(true);
      nameIconButton(*download, i18n::t("database.downloadFile", {QString::fromStdString(file.name)}));
      download->setEnabled(!_state.busy);
      // The name is copied, since a reload replaces the list of files that the loop refers to.
      connect(download, &QToolButton::clicked, this, [this, n = file.name] {
        foundation::startDetached(downloadFromCloud(n), "DatabaseHandlerDialog: download");
      });
      line->addWidget(download);
      _cloudRows->addWidget(row);
    }
  }
  _cloudRows->addStretch(1);
}

// Gives the buttons of the current rows only. After a render the old rows stay children of the
// list until the event loop deletes them, and the mark is on the row, hence the look at the
// button's parent.
QList<QToolButton*> DatabaseHandlerDialog::deleteButtons() const {
  QList<QToolButton*> buttons;
  for (auto* b : _localList->findChildren<QToolButton*>(QStringLiteral("delete"))) {
    if (!b->parentWidget()->property("retired").toBool()) buttons.push_back(b);
  }
  return buttons;
}

QList<QToolButton*> DatabaseHandlerDialog::cloudDownloadButtons() const {
  QList<QToolButton*> buttons;
  for (auto* b : _cloudList->findChildren<QToolButton*>(QStringLiteral("download"))) {
    if (!b->parentWidget()->property("retired").toBool()) buttons.push_back(b);
  }
  return buttons;
}

// The index is stored as it comes; those who read it clamp it to the list.
void DatabaseHandlerDialog::select(int index) {
  _state.selected = index;
  render();
}

// Gives the file name without its folder, chosen by the same clamp as the highlighted row, so that
// the operation takes the row the user sees marked. An empty list gives an empty name; export and
// upload stop before that case.
std::string DatabaseHandlerDialog::selectedName() const {
  if (_state.localDatabases.empty()) return {};
  const int index = std::clamp(_state.selected, 0, static_cast<int>(_state.localDatabases.size()) - 1);
  return baseName(QString::fromStdString(_state.localDatabases[index])).toStdString();
}

// Each operation sets this before its work and must clear it on every way out on which the dialog
// stays open, or the buttons remain disabled. An operation that finds it set returns without doing
// anything.
void DatabaseHandlerDialog::setBusy(bool busy) {
  _state.busy = busy;
  render();
}

// The callback holds a guarded pointer, as it may still be called after the dialog is gone. It
// switches the progress display on by itself with the first report; switching it off is up to the
// operation, by endDrain() or by clearing the flag before its next render.
DatabaseHandler::DrainProgressFn DatabaseHandlerDialog::drainProgress() {
  return [self = QPointer<DatabaseHandlerDialog>(this)](const DatabaseHandler::DrainProgress& progress) {
    if (!self) return;
    self->_state.draining = true;
    self->_state.drainsDone = progress.done;
    self->_state.drains = progress.drains;
    self->_state.unsentLeft = progress.unsent;
    self->render();
  };
}

void DatabaseHandlerDialog::endDrain() {
  _state.draining = false;
  render();
}

void DatabaseHandlerDialog::message(const QString& text, bool error) {
  // The bars belong to the window and may be absent; then nothing is shown.
  if (_bars) _bars->show({text, error ? shell::MessageKind::error : shell::MessageKind::info});
}

// Also used by the import and the delete to refresh the list, so it neither checks nor changes the
// busy flag. On failure the former list is kept and the error is shown above it.
QCoro::Task<> DatabaseHandlerDialog::loadLocalDatabases() {
  QPointer<DatabaseHandlerDialog> self(this);
  _state.loadingLocal = true;
  _state.error.clear();
  render();
  try {
    auto listing = _handler.listLocal();
    auto paths = co_await std::move(listing);
    // The dialog may have been destroyed during the wait. From here on members can be touched only
    // after this check, and the same holds after every other await in this class.
    if (!self) co_return;
    _state.localDatabases = listedDatabases(std::move(paths));
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: the databases could not be listed", std::string(e.what()));
    if (!self) co_return;
    _state.error = i18n::t("database.listLocalFailed", {i18n::errorText(e)});
  }
  _state.loadingLocal = false;
  render();
}

// The error line is shared with the local list, and a new load of either clears it at the start.
// On failure the files listed before stay as they were.
QCoro::Task<> DatabaseHandlerDialog::loadCloudFiles() {
  QPointer<DatabaseHandlerDialog> self(this);
  _state.loadingCloud = true;
  _state.error.clear();
  render();
  try {
    auto listing = _handler.listCloud();
    auto files = co_await std::move(listing);
    if (!self) co_return;
    _state.cloudFiles = std::move(files);
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: the cloud files could not be listed", std::string(e.what()));
    if (!self) co_return;
    _state.error = i18n::t("database.listCloudFailed", {i18n::backendErrorText(std::current_exception())});
  }
  _state.loadingCloud = false;
  render();
}

QCoro::Task<> DatabaseHandlerDialog::exportToDisk() {
  if (_state.busy || _state.localDatabases.empty()) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  platform::FileDialogs& dialogs = _dialogs;
  // Fixed before the first wait, so that a later change of the selection does not change which
  // file is exported.
  const std::string name = selectedName();
  setBusy(true);
  try {
    // The copy is made before the user is asked where to put it. If there is nothing to export,
    // the error comes before a file dialog opens.
    auto copying = handler.snapshot(name);
    const services::DatabaseBytes bytes = co_await std::move(copying);
    if (!self) co_return;
    auto asking = dialogs.saveFile(this, i18n::t("database.exportToDisk"), QString::fromStdString(name),
                                   databaseFilters());
    const std::optional<QString> path = co_await std::move(asking);
    if (!self) co_return;
    if (!path) {
      message(i18n::t("database.exportCancelled"), false);
    } else {
      // QSaveFile writes to a temporary file and puts it in place only on commit(). A failed or
      // short write therefore leaves a file already at that path as it was; the exception thrown
      // below leads to the message about the failure.
      QSaveFile file(*path);
      if (!file.open(QIODevice::WriteOnly) ||
          file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
              static_cast<qint64>(bytes.size()) ||
          !file.commit()) {
        throw std::runtime_error("cannot write " + path->toStdString() + ": " + file.errorString().toStdString());
      }
      message(i18n::t("database.exportedTo", {*path}), false);
    }
  } catch (const DatabaseHandlerError& e) {
    if (!self) co_return;
    // Nothing to export is an ordinary outcome: it gets its own text and no entry in the log.
    if (e.code() == DatabaseHandlerError::kNothingToExport) {
      message(i18n::t("database.nothingToExport"), true);
    } else {
      foundation::logger().w("database handler: export failed", std::string(e.what()));
      message(i18n::t("database.exportFailed", {i18n::errorText(e)}), true);
    }
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: export failed", std::string(e.what()));
    if (!self) co_return;
    message(i18n::t("database.exportFailed", {i18n::errorText(e)}), true);
  }
  if (self) setBusy(false);
}

// Goes from the choice of a file through reading it in to importIncoming(), which asks for the
// name and does the rest. Each step reports its own failure, so this function only passes the file
// on or stops.
QCoro::Task<> DatabaseHandlerDialog::importFromDisk() {
  if (_state.busy) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  auto picking = _dialogs.openFile(this, i18n::t("database.importFromDisk"), databaseFilters());
  const std::optional<QString> chosen = co_await std::move(picking);
  // The dialog is not yet busy while the file is being chosen, so another operation may have begun
  // in the meantime; hence the second look at the flag.
  if (!self || !chosen || _state.busy) co_return;
  setBusy(true);
  auto reading = readChosenFile(*chosen);
  services::IncomingDatabase file = co_await std::move(reading);
  if (!self) co_return;
  // An empty result stands for a failure or a cancel, and readChosenFile() has already told the
  // user which.
  if (!file) {
    setBusy(false);
    co_return;
  }
  // From here the callee answers for the busy flag: it clears it on failure and on cancel, and
  // closes the dialog on success.
  auto importing = importIncoming(*chosen, std::move(file));
  co_await std::move(importing);
}

// Prepares the progress display for one transfer and gives back the control by which it can be
// cancelled. It resets the byte counts, so a size known beforehand has to be set after this call,
// as downloadFromCloud() does.
std::shared_ptr<services::DownloadControl> DatabaseHandlerDialog::followTransfer() {
  auto control = std::make_shared<services::DownloadControl>();
  _download = control;
  _state.received = 0;
  _state.total = -1;
  // The callback is stored in the control itself. Holding a shared pointer to it there would make
  // a circle that keeps the control alive for good, so it holds a weak one. Reports that come
  // after a cancel, or after the dialog is gone, are dropped.
  control->onProgress = [self = QPointer<DatabaseHandlerDialog>(this),
                         weak = std::weak_ptr<services::DownloadControl>(control)](std::int64_t received,
                                                                                    std::int64_t total) {
    const auto running = weak.lock();
    if (!self || !running || running->cancelled()) return;
    self->_state.received = received;
    // A transfer that does not know its size leaves the total as it is, for instance the size
    // taken from the cloud list.
    if (total > 0) self->_state.total = total;
    self->render();
  };
  return control;
}

// Reads the chosen file in, with progress and a cancel button, and returns it, or an empty one
// after a refusal or a cancel. The user is told the reason here. The busy flag stays set for the
// caller.
QCoro::Task<services::IncomingDatabase> DatabaseHandlerDialog::readChosenFile(QString chosen) {
  QPointer<DatabaseHandlerDialog> self(this);
  QPointer<shell::MessageBars> bars = _bars;
  DatabaseHandler& handler = _handler;
  const std::int64_t bound = handler.importLimits().maxBytes;
  auto control = followTransfer();
  // A name here is what makes render() show the progress row and let the dialog be closed during
  // the read.
  _state.importing = baseName(chosen).toStdString();
  render();
  services::IncomingDatabase file;
  // The handlers only note the text. It is shown further down, once it is known that the dialog
  // still exists and the progress row has been cleared.
  std::optional<QString> refusal;
  bool refusedAsError = true;
  try {
    auto reading = handler.readFromDisk(chosen.toStdString(), control);
    file = co_await std::move(reading);
  } catch (const DatabaseHandlerError& e) {
    foundation::logger().w("database handler: the file was not read in", std::string(e.what()));
    const std::string code = e.code();
    const std::optional<QString> text = i18n::importErrorText(
        code, {.bound = boundSize(bound), .needed = byteSize(e.bytes()), .fileName = baseName(chosen)});
    const QString reason = text ? *text : i18n::t("database.fileUnreadable");
    // An empty file and a cancel are told as they are; anything else as an
    // import that failed.
    const bool told = code == DatabaseHandlerError::kEmptyFile || code == DatabaseHandlerError::kCancelled;
    refusal = told ? reason : i18n::t("database.importFailed", {reason});
    refusedAsError = code != DatabaseHandlerError::kCancelled;
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: the file was not read in", std::string(e.what()));
    refusal = i18n::t("database.importFailed", {failureText(e)});
  }
  // Closed (Escape, "Close"): the copy ended with the dialog, which may be
  // gone; the window's bars still say so.
  if (!self) {
    if (bars && control->cancelled()) bars->show({i18n::t("database.importCancelled"), shell::MessageKind::info});
    co_return services::IncomingDatabase();
  }
  _download.reset();
  _state.importing.clear();
  render();
  if (refusal) {
    message(*refusal, refusedAsError);
  } else if (control->cancelled()) {
    // Cancelled after the last piece: nothing is imported either.
    message(i18n::t("database.importCancelled"), false);
  }
  // The control decides, not the file: a cancel that came too late to stop the read still gives an
  // empty result. After a refusal the file was never assigned and is empty as well.
  if (control->cancelled()) co_return services::IncomingDatabase();
  co_return file;
}

// Asks for a name and then takes one of two ways. The name of the database in use leads to the
// replace, which has its own question and a restart; any other name adds a file to the folder,
// after a question if that would overwrite a kept one. Every way out either clears the busy flag
// or closes the dialog.
QCoro::Task<> DatabaseHandlerDialog::importIncoming(QString chosen, services::IncomingDatabase file) {
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  // The question is a child of this dialog and is destroyed with it, so it is held by a guarded
  // pointer too and checked after the wait.
  QPointer<ImportNameDialog> ask(new ImportNameDialog(baseName(chosen), this));
  openQuestion(*ask);
  auto answering = qCoro(ask.data(), &QDialog::finished);
  const int answer = co_await std::move(answering);
  if (!self || !ask) co_return;
  // The text is read before the question is handed over for deletion.
  const QString typed = ask->field()->text();
  ask->deleteLater();
  if (answer != QDialog::Accepted) {
    message(i18n::t("database.importCancelled"), false);
    setBusy(false);
    co_return;
  }
  std::string name;
  try {
    // importName() either gives the name to use or throws. The message shows what was typed,
    // trimmed, so that the user recognises it.
    name = DatabaseHandler::importName(typed);
  } catch (const DatabaseHandlerError&) {
    message(i18n::t("database.importFailed", {i18n::t("database.invalidName", {typed.trimmed()})}), true);
    setBusy(false);
    co_return;
  }
  // The comparison uses the name importName() returned, not the text as typed. The replace then
  // does all the rest, including its messages and the busy flag.
  if (name == DatabaseHandler::kDatabaseInUse) {
    auto importing = replaceInUseAsked(
        baseName(chosen), std::move(file),
        {"import", "database.importFailed", "database.importCancelled", "database.importedAs",
         QString::fromStdString(DatabaseHandler::kDatabaseInUse)});
    co_await std::move(importing);
    co_return;
  }
  // A file of the folder may be the only copy of what it holds: asked first.
  bool confirmed = false;
  try {
    auto confirming = confirmKeptReplace(name);
    confirmed = co_await std::move(confirming);
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: import failed", std::string(e.what()));
    if (!self) co_return;
    message(i18n::t("database.importFailed", {failureText(e)}), true);
    setBusy(false);
    co_return;
  }
  if (!self) co_return;
  if (!confirmed) {
    message(i18n::t("database.importCancelled"), false);
    setBusy(false);
    co_return;
  }
  try {
    // The file is moved into the import, so it cannot be used again after this point; a failed
    // import has to begin with choosing the file once more.
    auto importing = handler.importDatabase(name, std::move(file), drainProgress());
    const services::ImportedDatabase imported = co_await std::move(importing);
    // Only a file was added; the database in use was closed for the import.
    if (handler.databaseReleased()) handler.replacedInUse({.added = name});
    if (!self) co_return;
    endDrain();
    auto reloading = loadLocalDatabases();
    co_await std::move(reloading);
    if (!self) co_return;
    // The database in use stays the one in use, whatever the restart.
    message(withCarried(i18n::t("database.importedAdded", {QString::fromStdString(name)}), imported.carried), false);
    _state.busy = false;
    accept();
    co_return;
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: import failed", std::string(e.what()));
    // The import may have closed the database in use before it failed. The handler is told here
    // too, with no added file to name, and before the check of the dialog, because the restart is
    // needed even if the dialog is gone.
    if (handler.databaseReleased()) handler.replacedInUse({});
    if (!self) co_return;
    _state.draining = false;
    message(i18n::t("database.importFailed", {failureText(e)}), true);
  }
  if (self) setBusy(false);
}

// The common way for an import and a download that replace the database in use. The caller
// supplies the texts, so that messages speak of the right operation, and has set the busy flag. It
// is cleared here when the question fails or is declined; after a failed replace, replaceInUse()
// has already done so.
QCoro::Task<> DatabaseHandlerDialog::replaceInUseAsked(QString source, services::IncomingDatabase file,
                                                       InUseTexts texts) {
  QPointer<DatabaseHandlerDialog> self(this);
  // Asked first (the file rebuilt for the question is what the replace
  // takes), then replaced for the next start.
  std::optional<DatabaseHandler::Replacement> confirmed;
  try {
    // Only the path is passed on, while the file itself stays in this function. It must therefore
    // be kept until the question has been answered, and is let go only below.
    auto asking = confirmReplace(source, file.path());
    confirmed = co_await std::move(asking);
  } catch (const std::exception& e) {
    foundation::logger().w(std::string("database handler: the ") + texts.what + " is no database",
                           std::string(e.what()));
    if (self) message(i18n::t(texts.failedTextId, {failureText(e)}), true);
    if (self) setBusy(false);
    co_return;
  }
  // The file as it came is no longer needed.
  file = services::IncomingDatabase();
  if (!self) co_return;
  if (!confirmed) {
    message(i18n::t(texts.cancelledTextId), false);
    setBusy(false);
    co_return;
  }
  auto replacing = replaceInUse(std::move(*confirmed), texts.failedTextId);
  const std::optional<services::ImportedDatabase> replaced = co_await std::move(replacing);
  // Without a result the replace has failed and has already told the user, so there is nothing to
  // add.
  if (!self || !replaced) co_return;
  endDrain();
  message(withCarried(i18n::t(texts.doneTextId, {texts.name}), replaced->carried), false);
  _state.busy = false;
  accept();
}

// Gives true when the name can be used: either no kept file stands in the way, and then nothing is
// asked, or the user agreed to replace it. A vanished dialog counts as a no. Errors from the look
// at the folder are not caught here; importIncoming() reports them as a failed import.
QCoro::Task<bool> DatabaseHandlerDialog::confirmKeptReplace(std::string name) {
  QPointer<DatabaseHandlerDialog> self(this);
  auto looking = _handler.keptFileReplacedBy(name);
  const std::optional<DatabaseHandler::KeptFile> kept = co_await std::move(looking);
  if (!self) co_return false;
  if (!kept) co_return true;
  QPointer<ReplaceKeptDatabaseDialog> ask(
      new ReplaceKeptDatabaseDialog(QString::fromStdString(name), kept->kind, kept->unsent, this));
  openQuestion(*ask);
  auto answering = qCoro(ask.data(), &QDialog::finished);
  const int answer = co_await std::move(answering);
  if (ask) ask->deleteLater();
  co_return self && answer == QDialog::Accepted;
}

// Counts what would be lost, asks, checks that the file can be deleted and only then deletes it.
// The path is taken by value because the function waits several times, and a reference into the
// row or the list could have become invalid by then.
QCoro::Task<> DatabaseHandlerDialog::deleteDatabase(std::string path) {
  if (_state.busy) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  // What the database in use has not sent gets a last pass first; what is
  // left then is named in the question. Any other file, and the database
  // in use the start did not open, is counted where it lies. A file that
  // cannot be counted can still be deleted; the question says so.
  DatabaseHandler::LostUnsent unsent{.count = std::nullopt, .notCounted = DatabaseHandlerError::kUnreadable};
  const bool inUse = DatabaseHandler::isDatabaseInUse(path);
  setBusy(true);
  // A last pass can be run only on a database that was opened. If the pass fails, the count stays
  // empty and the question says that the number is unknown, rather than showing a zero.
  if (inUse && DatabaseHandler::inUseOpenedAtStart()) {
    std::string failure;
    try {
      auto draining = handler.drainOutboxes(drainProgress());
      unsent.count = co_await std::move(draining);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!self) co_return;
    _state.draining = false;
    if (!failure.empty()) foundation::logger().w("database handler: unsent records not counted", failure);
  } else {
    auto counting = handler.unsentRowsLostWith(path);
    unsent = co_await std::move(counting);
    if (!self) co_return;
  }
  // The dialog is released while the question is open; the question is modal, so the buttons
  // behind it cannot be pressed meanwhile.
  setBusy(false);
  QPointer<DeleteDatabaseDialog> ask(
      new DeleteDatabaseDialog(baseName(QString::fromStdString(path)), inUse, unsent, this));
  // The row it is about stays in sight.
  openQuestion(*ask, shownRowOf(*_localList, path));
  auto answering = qCoro(ask.data(), &QDialog::finished);
  const int answer = co_await std::move(answering);
  if (ask) ask->deleteLater();
  if (!self || answer != QDialog::Accepted) co_return;
  try {
    // This check has to come before the deletion starts. Up to here a refusal costs nothing and
    // the program goes on; once deleteDatabase() was called, the program ends even on failure.
    DatabaseHandler::checkDeletable(path);
  } catch (const std::exception& e) {
    // Nothing was changed: the program keeps running.
    foundation::logger().w("database handler: delete refused", std::string(e.what()));
    message(i18n::t("database.deleteFailed", {i18n::errorText(e)}), true);
    co_return;
  }
  setBusy(true);
  try {
    auto deleting = handler.deleteDatabase(path);
    co_await std::move(deleting);
    if (self) {
      auto reloading = loadLocalDatabases();
      co_await std::move(reloading);
    }
    if (self) message(i18n::t("database.deleted"), false);
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: delete failed", std::string(e.what()));
    if (self) message(i18n::t("database.deleteFailed", {i18n::errorText(e)}), true);
  }
  // The database is closed now: the program ends whatever the outcome.
  handler.exitProgram();
  if (self) setBusy(false);
}

// Uploads the file selected on the local tab and then loads the cloud list again, so that the new
// entry is seen before the message comes.
QCoro::Task<> DatabaseHandlerDialog::uploadToCloud() {
  if (_state.busy || _state.localDatabases.empty()) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  const std::string name = selectedName();
  setBusy(true);
  try {
    auto uploading = handler.upload(name, _now());
    // The name in the cloud is given by the handler and can differ from the local one, so the
    // message shows the returned name.
    const std::string cloudName = co_await std::move(uploading);
    if (!self) co_return;
    auto reloading = loadCloudFiles();
    co_await std::move(reloading);
    if (!self) co_return;
    message(i18n::t("database.uploadedAs", {QString::fromStdString(cloudName)}), false);
  } catch (const DatabaseHandlerError& e) {
    if (!self) co_return;
    if (e.code() == DatabaseHandlerError::kNothingToExport) {
      message(i18n::t("database.nothingToUpload"), true);
    } else {
      foundation::logger().w("database handler: upload failed", std::string(e.what()));
      message(i18n::t("database.uploadFailed", {i18n::errorText(e)}), true);
    }
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: upload failed", std::string(e.what()));
    if (!self) co_return;
    message(i18n::t("database.uploadFailed", {i18n::errorText(e)}), true);
  }
  if (self) setBusy(false);
}

DatabaseHandlerDialog::~DatabaseHandlerDialog() {
  // A download still under way ends with the dialog: nothing is imported.
  if (_download) _download->cancel();
}

void DatabaseHandlerDialog::reject() {
  // Escape, the window's close button and the Close button all lead here. During a replace none of
  // them has an effect, because the outcome must still be reported; replaceInUse() clears the flag
  // when it is done.
  if (_state.replacing) return;
  cancelDownload();
  QDialog::reject();
}

void DatabaseHandlerDialog::cancelDownload() {
  // Serves downloads and reads from disk alike, as both register their control through
  // followTransfer(). It only asks for the stop: the waiting operation notices it and tidies up
  // the state.
  if (_download) _download->cancel();
}

// Has the handler describe what the replace would do, asks the user, and returns that same
// description, which is what replaceInUse() then carries out. No value means that the user
// declined or the dialog is gone; a failure comes out as an exception.
QCoro::Task<std::optional<DatabaseHandler::Replacement>> DatabaseHandlerDialog::confirmReplace(QString source,
                                                                                                std::string path) {
  QPointer<DatabaseHandlerDialog> self(this);
  // The last outbox pass runs first, so that the question names what is
  // still unsent then: what the replace carries.
  DatabaseHandler::Replacement replacement;
  try {
    auto describing = _handler.describeReplacement(std::move(path), drainProgress(), _now());
    replacement = co_await std::move(describing);
  } catch (...) {
    // The progress display is ended before the error goes on to the caller, as the callback may
    // have switched it on before the failure.
    if (self) endDrain();
    throw;
  }
  if (!self) co_return std::nullopt;
  endDrain();
  QPointer<ReplaceDatabaseDialog> ask(new ReplaceDatabaseDialog(source, replacement, this));
  openQuestion(*ask);
  auto answering = qCoro(ask.data(), &QDialog::finished);
  const int answer = co_await std::move(answering);
  if (ask) ask->deleteLater();
  if (!self || answer != QDialog::Accepted) co_return std::nullopt;
  co_return replacement;
}

// Carries out a confirmed replace. While it runs the dialog cannot be closed. A failure is
// reported here and gives no value; on success the busy flag stays set, and the caller clears it
// just before it closes the dialog.
QCoro::Task<std::optional<services::ImportedDatabase>> DatabaseHandlerDialog::replaceInUse(
    DatabaseHandler::Replacement replacement, const char* failedTextId) {
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  _state.replacing = true;
  setBusy(true);
  std::optional<services::ImportedDatabase> replaced;
  try {
    // The description is passed without moving it, as it is needed again below to tell the handler
    // what the restart is for.
    auto importing = handler.replaceInUse(replacement);
    replaced = co_await std::move(importing);
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: replace failed", std::string(e.what()));
    if (self) message(i18n::t(failedTextId, {failureText(e)}), true);
  }
  // Without its database the program must start again, whatever the
  // outcome; after a failure nothing was staged.
  if (handler.databaseReleased()) {
    // This comes before the look at the dialog: the restart does not depend on whether anyone
    // still sees the dialog. After a failure an empty description is passed.
    handler.replacedInUse(replaced ? replacement.needed(replaced->carried) : services::ProgramRestart::Needed{});
  }
  if (!self) co_return replaced;
  _state.replacing = false;
  _state.draining = false;
  if (!replaced) setBusy(false);
  co_return replaced;
}

// Fetches a cloud file into memory, writes it out as an incoming database and hands it to the same
// replace as an import. A download always aims at the database in use; it asks for no other name.
QCoro::Task<> DatabaseHandlerDialog::downloadFromCloud(std::string entryName) {
  if (_state.busy || _state.cloudFiles.empty()) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  QPointer<shell::MessageBars> bars = _bars;
  DatabaseHandler& handler = _handler;
  auto control = followTransfer();
  _state.downloading = entryName;
  // The size from the list gives the bar a position from the start. It has to be set after
  // followTransfer(), which resets the total to unknown; an entry without a size leaves it so.
  for (const auto& file : _state.cloudFiles) {
    if (file.name == entryName && file.size) _state.total = *file.size;
  }
  setBusy(true);
  services::IncomingDatabase incoming;
  try {
    auto downloading = handler.fetchFromCloud(entryName, control);
    services::DatabaseBytes bytes = co_await std::move(downloading);
    // A cancel that came with the last piece does not stop the fetch, so it is asked about again
    // before anything is written.
    if (!control->cancelled()) {
      auto writing = handler.incomingFromBytes(std::move(bytes));
      incoming = co_await std::move(writing);
    }
  } catch (const std::exception& e) {
    // Whether it was a cancel is decided by the control and not by the kind of exception. A cancel
    // is shown through the window's bars, which can outlive the dialog; a real failure is logged
    // and shown only if the dialog still exists.
    if (control->cancelled()) {
      // Also when the dialog went with the download (Escape, "Close").
      if (bars) bars->show({i18n::t("database.downloadCancelled"), shell::MessageKind::info});
    } else {
      foundation::logger().w("database handler: download failed", std::string(e.what()));
      if (self) message(i18n::t("database.downloadFailed", {failureText(e)}), true);
    }
  }
  // Closed: nothing is imported, nothing more shown.
  if (!self) co_return;
  _download.reset();
  _state.downloading.clear();
  render();
  // Cancelled (or failed): nothing is imported.
  if (!incoming || control->cancelled()) {
    setBusy(false);
    co_return;
  }
  auto replacing = replaceInUseAsked(
      QString::fromStdString(entryName), std::move(incoming),
      {"download", "database.downloadFailed", "database.downloadCancelled", "database.downloadedAs",
       QString::fromStdString(entryName)});
  co_await std::move(replacing);
}

// Offered when the database in use could not be opened at the start. It takes the way of a
// replace, with a description made by the handler instead of a chosen file, so the same question
// tells what becomes of the old records and the same restart follows.
QCoro::Task<> DatabaseHandlerDialog::startNewDatabase() {
  if (_state.busy) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  setBusy(true);
  DatabaseHandler::Replacement replacement;
  try {
    auto describing = handler.describeNewDatabase(_now());
    replacement = co_await std::move(describing);
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: no new database", std::string(e.what()));
    if (self) message(i18n::t("database.importFailed", {failureText(e)}), true);
    if (self) setBusy(false);
    co_return;
  }
  if (!self) co_return;
  QPointer<ReplaceDatabaseDialog> ask(new ReplaceDatabaseDialog(i18n::t("database.newDatabaseSource"), replacement, this));
  openQuestion(*ask);
  auto answering = qCoro(ask.data(), &QDialog::finished);
  const int answer = co_await std::move(answering);
  if (ask) ask->deleteLater();
  if (!self) co_return;
  if (answer != QDialog::Accepted) {
    setBusy(false);
    co_return;
  }
  // Reports its own failure and clears the busy flag then, so without a result only a return is
  // left here.
  auto replacing = replaceInUse(std::move(replacement), "database.importFailed");
  const std::optional<services::ImportedDatabase> replaced = co_await std::move(replacing);
  if (!self || !replaced) co_return;
  message(i18n::t("database.newDatabaseMade"), false);
  _state.busy = false;
  accept();
}

// Knows nothing of the dialog: a click calls the given function with the button itself, and that
// function decides what to open. An empty function makes the click do nothing. The name is set
// again on a change of language, as the button shows only an icon.
DatabaseHandlerButton::DatabaseHandlerButton(Open open, QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("databaseHandlerButton"));
  setAutoRaise(true);
  setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
  setIconSize(QSize(24, 24));
  i18n::relabelOnLanguageChange(this, [this] { nameIconButton(*this, i18n::t("database.management")); });
  connect(this, &QToolButton::clicked, this, [this, open = std::move(open)] {
    if (open) open(this);
  });
}

}  // namespace ui::workspace
