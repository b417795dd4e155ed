#pragma once

// The texts the operator reads for a failure. Failures that leave a package
// carry a stable code (foundation::CodedError::code()); this table turns the
// code into a translated text:
//
//   i18n::errorText("auth.rejected")        "Account or key was not accepted."
//   i18n::errorText("backend.unreachable")  "Could not reach the server"
//   i18n::errorText("anything.else")        "Something went wrong"
//
// The error's own message (for the log) is never shown.

#include <exception>
#include <optional>
#include <string_view>

#include <QString>

namespace i18n {

// The text of the failure with code `code` in the current language; the
// general failure text for a code the table does not know.
QString errorText(std::string_view code);

// The text of a caught failure: by its code when it is a
// foundation::CodedError, else the general failure text.
QString errorText(const std::exception& error);
QString errorText(std::exception_ptr error);

// The text of a failed backend call: as errorText, and a call that went
// silent until its time-out counts as a server that could not be reached
// (as the sign-out tells it).
QString backendErrorText(std::exception_ptr error);

// What fills in the texts of an import from disk that name it: the import's
// bound ("2 GiB"), the room it needs ("120 MB"), the chosen file's name.
struct ImportFacts {
  QString bound;
  QString needed;
  QString fileName;
};

// The text of an import from disk that was refused or ended, by the code
// of its failure ("database.too_large", "database.no_space" ...: the
// database handler's import codes); none for a code that is no import's.
std::optional<QString> importErrorText(std::string_view code, const ImportFacts& facts);

// The text id of `code`, or the general one; for tests and tools.
const char* errorTextId(std::string_view code);

}  // namespace i18n
