#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include "services/backend/database_handler.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace platform {
class FileDialogs;
}
namespace ui::shell {
class MessageBars;
}

namespace ui::workspace {

// What the database handler dialog shows.
struct DatabaseViewState {
  int tab = 0;  // 0 cloud, 1 disk (DatabaseHandlerDialog::kCloudTab, kDiskTab)
  int selected = 0;
  std::vector<std::string> localDatabases;
  std::vector<services::CloudDatabaseFile> cloudFiles;
  bool loadingLocal = false;
  bool loadingCloud = false;
  bool busy = false;
  QString error;
  // The last outbox pass before the database in use is replaced or deleted.
  bool draining = false;
  std::size_t drainsDone = 0;
  std::size_t drains = 0;
  std::int64_t unsentLeft = 0;
  // A download from the cloud under way: the entry, the bytes received and
  // the whole (-1 while unknown).
  std::string downloading;
  // A file from disk being read into the database folder: its name; the
  // bytes read and the whole go in received and total.
  std::string importing;
  std::int64_t received = 0;
  std::int64_t total = -1;
  // The database in use is being replaced: the dialog stays until that ends.
  bool replacing = false;
};

// A question of the database dialog: a pane drawn with a frame of its own,
// so that it stands apart from the dialog it is placed over (where no
// window manager frames it).
class QuestionPane : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  // The width of the frame drawn along its edges.
  static constexpr int kFrameWidth = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Asks the name an imported database is stored under.
class ImportNameDialog : public QuestionPane {
  Q_OBJECT
 public:
  ImportNameDialog(const QString& proposed, QWidget* parent = nullptr);
  QLineEdit* field() const { return _field; }
  QPushButton* importButton() const { return _import; }
  QPushButton* cancelButton() const { return _cancel; }

 private:
  QLineEdit* _field;
  QPushButton* _import;
  QPushButton* _cancel;
};

// Asks before the database file `name` is deleted, saying that the program
// closes then (and, for the database in use, that it begins with a new
// database when started again, or else that the database in use stays),
// and how many of its records have not been sent (`unsent`) and so will be
// lost, or why they cannot be counted. "Cancel" is the default.
class DeleteDatabaseDialog : public QuestionPane {
  Q_OBJECT
 public:
  DeleteDatabaseDialog(const QString& name, bool inUse, const services::DatabaseHandler::LostUnsent& unsent,
                       QWidget* parent = nullptr);
  QPushButton* deleteButton() const { return _delete; }
  QPushButton* cancelButton() const { return _cancel; }
  // The question, naming the file and what follows the delete.
  QLabel* question() const { return _question; }
  // The warning about unsent records (or why they cannot be counted);
  // none when every record was sent.
  QLabel* unsentWarning() const { return _unsent; }

 private:
  QPushButton* _delete;
  QPushButton* _cancel;
  QLabel* _question;
  QLabel* _unsent = nullptr;
};

// Asks before the database in use is replaced, saying what follows: the
// replacement takes effect when the program starts again (and until then
// the program works without a database), whether the file belongs to another
// machine or account (the machine must then be paired again, and what is
// unsent waits until it is), and how many records are unsent. "Cancel" is
// the default.
class ReplaceDatabaseDialog : public QuestionPane {
  Q_OBJECT
 public:
  ReplaceDatabaseDialog(const QString& source, const services::DatabaseHandler::Replacement& replacement,
                        QWidget* parent = nullptr);
  QPushButton* replaceButton() const { return _replace; }
  QPushButton* cancelButton() const { return _cancel; }
  // The warning about the file's owner; none when the machine stays paired.
  QLabel* ownerWarning() const { return _owner; }
  // The records that go over and when they are sent; none when nothing does.
  QLabel* unsentNote() const { return _unsent; }
  // The unsent records the file holds itself, which this machine sends,
  // and where they were made; none when it holds none.
  QLabel* ownNote() const { return _own; }
  // The records of the file sent from this machine since, whose sent
  // version stays; none when there are none.
  QLabel* sentSinceNote() const { return _sentSince; }
  // The file keeps no record of whose work it holds: its records are sent
  // as they are.
  QLabel* withoutRecordNote() const { return _withoutRecord; }
  QLabel* unreadableNote() const { return _unreadable; }
  // The records both the file and the database in use changed, whose
  // change in the file does not go over, named; none when there are none.
  QLabel* notGoingOverWarning() const { return _notGoingOver; }
  // The file's records (an older copy's) that may have been sent from this
  // machine since and would be sent again; none when there are none.
  QLabel* maybeSentSinceWarning() const { return _maybeSentSince; }
  // The unsent setting values that cannot go over; none when all can.
  QLabel* leftBehindWarning() const { return _leftBehind; }
  // Where the database in use that the start did not open is kept, with
  // its unsent records; none when it is replaced as usual.
  QLabel* keptAsideNote() const { return _keptAside; }

 private:
  QPushButton* _replace;
  QPushButton* _cancel;
  QLabel* _owner = nullptr;
  QLabel* _unsent = nullptr;
  QLabel* _own = nullptr;
  QLabel* _sentSince = nullptr;
  QLabel* _withoutRecord = nullptr;
  QLabel* _unreadable = nullptr;
  QLabel* _notGoingOver = nullptr;
  QLabel* _maybeSentSince = nullptr;
  QLabel* _leftBehind = nullptr;
  QLabel* _keptAside = nullptr;
};

// Asks before an import replaces a file the program keeps in the database
// folder (the database in use before a replace, or one a start set aside),
// the only copy of what it held; Kept::none: any other file of the folder):
// says which it is and how many of its records were never sent and are not
// in the database in use (`unsent`; none when that cannot be told).
// "Cancel" is the default.
class ReplaceKeptDatabaseDialog : public QuestionPane {
  Q_OBJECT
 public:
  ReplaceKeptDatabaseDialog(const QString& name, services::DatabaseHandler::Kept kept,
                            std::optional<std::int64_t> unsent, QWidget* parent = nullptr);
  QPushButton* replaceButton() const { return _replace; }
  QPushButton* cancelButton() const { return _cancel; }
  // What the file is, and what of it is lost.
  QLabel* keptNote() const { return _kept; }
  QLabel* unsentNote() const { return _unsent; }

 private:
  QPushButton* _replace;
  QPushButton* _cancel;
  QLabel* _kept;
  QLabel* _unsent;
};

// The operator's backing up and restoring of the local database: the Cloud
// tab (the signed-in user's copies in the storage, download, upload) and
// the Disk tab (the database files of the folder, export, import, delete).
class DatabaseHandlerDialog : public QDialog {
  Q_OBJECT

 public:
  DatabaseHandlerDialog(services::DatabaseHandler& handler, platform::FileDialogs& dialogs, shell::MessageBars* bars,
                        std::function<QDateTime()> localNow, QWidget* parent = nullptr);

  // The tabs, by DatabaseViewState::tab.
  static constexpr int kCloudTab = 0;
  static constexpr int kDiskTab = 1;

  const DatabaseViewState& state() const { return _state; }
  QTabBar* tabBar() const { return _tabs; }
  // Shows the tab `tab` as a tap on it does.
  void showTab(int tab);
  QPushButton* exportButton() const { return _export; }
  QPushButton* importButton() const { return _importButton; }
  QPushButton* uploadButton() const { return _upload; }
  QPushButton* closeButton() const { return _close; }
  // Shown while the database in use was not opened for a reason no later
  // start changes: what stops it, and the way to a new database.
  QLabel* notOpenedNote() const { return _notOpenedNote; }
  QPushButton* newDatabaseButton() const { return _newDatabase; }
  // The progress of the last outbox pass, shown while it runs.
  QLabel* drainLabel() const { return _drainText; }
  QProgressBar* drainBar() const { return _drainBar; }
  // The progress of a download from the cloud or of a read from disk, and
  // its Cancel, shown while it runs.
  QLabel* downloadLabel() const { return _downloadText; }
  QProgressBar* downloadBar() const { return _downloadBar; }
  QPushButton* cancelDownloadButton() const { return _cancelDownload; }
  QList<QToolButton*> deleteButtons() const;
  QList<QToolButton*> cloudDownloadButtons() const;
  void select(int index);

  QCoro::Task<> loadLocalDatabases();
  QCoro::Task<> loadCloudFiles();
  QCoro::Task<> exportToDisk();
  QCoro::Task<> importFromDisk();
  QCoro::Task<> deleteDatabase(std::string path);
  QCoro::Task<> uploadToCloud();
  QCoro::Task<> downloadFromCloud(std::string entryName);
  // A new database in place of the database in use that was not opened,
  // after a question naming where that one is kept.
  QCoro::Task<> startNewDatabase();
  // Ends a download or a read from disk under way; nothing is imported.
  void cancelDownload();

  ~DatabaseHandlerDialog() override;

 signals:
  void stateChanged();

 protected:
  // Closing (Escape, "Close", the window's close) ends a download under way
  // first; while the database in use is being replaced the dialog stays.
  void reject() override;

 private:
  // Asks before the database in use is replaced with the incoming file at
  // `path` (from `source`); what the replace means when the operator goes
  // on, none otherwise.
  QCoro::Task<std::optional<services::DatabaseHandler::Replacement>> confirmReplace(QString source, std::string path);
  // Replaces the database in use with the database rebuilt for the
  // question (`replacement`) and tells the program; gives the records
  // carried, none after a failure (its message shown).
  QCoro::Task<std::optional<services::ImportedDatabase>> replaceInUse(
      services::DatabaseHandler::Replacement replacement, const char* failedTextId);
  // Asks before an import under `name` replaces a file of that name (other
  // than the database in use); true when there is none or the operator
  // goes on.
  QCoro::Task<bool> confirmKeptReplace(std::string name);
  // The texts of one way to the database in use (an import from disk, a
  // download from the cloud).
  struct InUseTexts {
    // What the log calls the file ("import", "download").
    const char* what;
    const char* failedTextId;
    const char* cancelledTextId;
    // The message of the replace done, with the name it was made under.
    const char* doneTextId;
    QString name;
  };
  // The file `file` (offered from `source`) asked about, then made the
  // database in use of the next start, each step told with `texts`.
  QCoro::Task<> replaceInUseAsked(QString source, services::IncomingDatabase file, InUseTexts texts);
  // Reads the operator's file `chosen` into the database folder with its
  // progress and Cancel shown; none when it was refused or cancelled (the
  // message shown).
  QCoro::Task<services::IncomingDatabase> readChosenFile(QString chosen);
  // Asks for the name and stores (or, as the database in use, replaces
  // with) the file read in.
  QCoro::Task<> importIncoming(QString chosen, services::IncomingDatabase file);
  // Sizes the question `question` to fit within this dialog and places it
  // there: clear of `row` (the row it asks about) where the dialog has
  // room above or below it, else centred; then opens it.
  void openQuestion(QDialog& question, const QWidget* row = nullptr);
  // Starts following a transfer (a download or a read from disk) with a new
  // control, shown in the progress row.
  std::shared_ptr<services::DownloadControl> followTransfer();
  void render();
  void renderLocal();
  void renderCloud();
  void message(const QString& text, bool error);
  std::string selectedName() const;
  void setBusy(bool busy);
  // Shows the progress of the last outbox pass while this dialog lives.
  services::DatabaseHandler::DrainProgressFn drainProgress();
  void endDrain();

  services::DatabaseHandler& _handler;
  platform::FileDialogs& _dialogs;
  QPointer<shell::MessageBars> _bars;
  std::function<QDateTime()> _now;
  DatabaseViewState _state;
  QLabel* _title;
  QTabBar* _tabs;
  QLabel* _error;
  QLabel* _drainText;
  QProgressBar* _drainBar;
  QWidget* _downloadRow;
  QLabel* _downloadText;
  QProgressBar* _downloadBar;
  QPushButton* _cancelDownload;
  std::shared_ptr<services::DownloadControl> _download;
  QStackedWidget* _pages;
  QLabel* _cloudHeading;
  QWidget* _cloudList;
  QVBoxLayout* _cloudRows;
  QPushButton* _upload;
  QLabel* _localHeading;
  QWidget* _localList;
  QVBoxLayout* _localRows;
  QPushButton* _export;
  QPushButton* _importButton;
  QLabel* _notOpenedNote;
  QPushButton* _newDatabase;
  QPushButton* _close;
};

// The app bar's button that opens the dialog.
class DatabaseHandlerButton : public QToolButton {
  Q_OBJECT
 public:
  using Open = std::function<void(QWidget* button)>;
  explicit DatabaseHandlerButton(Open open, QWidget* parent = nullptr);
};

// The part after the last "/" or "\".
QString baseName(const QString& path);

// The database files the Disk tab lists, from the files of the database
// folder: the program's database first (so it is the one selected at
// opening), the others by name. The map tile cache is left out: it is no
// database of the program to export, replace or delete.
std::vector<std::string> listedDatabases(std::vector<std::string> paths);

}  // namespace ui::workspace
