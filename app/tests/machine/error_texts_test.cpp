// The failure texts the pairing page shows, by code, in English and
// Swedish, with the general text for unknown codes and uncoded failures.

#include <stdexcept>

#include <gtest/gtest.h>

#include "foundation/error.h"
#include "i18n/error_texts.h"
#include "i18n/locale_settings.h"

namespace {

// Compares what i18n::errorText returns for a bare code, an exception and an exception_ptr with
// the exact expected text. The language is shared state in LocaleSettings, so the fixture puts
// English back after each test; the second test sets no language and expects English.
class ErrorTextsTest : public ::testing::Test {
 protected:
  void TearDown() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }
};

TEST_F(ErrorTextsTest, EachCodeReadsAsItsTextInBothLanguages) {
  struct Case {
    const char* code;
    QString en;
    QString sv;
  };
  // The match is exact, punctuation included: the "backend.unreachable" texts end without a full
  // stop.
  const std::vector<Case> cases{
      {"auth.rejected", "Account or key was not accepted.", "Kontot eller nyckeln godtogs inte."},
      {"backend.unreachable", "Could not reach the server", "Kunde inte nå servern"},
      {"backend.rejected", "The server refused the request.", "Servern avvisade begäran."},
      {"backend.bad_answer", "The server's answer could not be read.", "Serverns svar gick inte att läsa."},
      {"backend.state", "This cannot be done right now.", "Det går inte att göra just nu."},
      {"update.not_saved", "The file could not be saved.", "Filen kunde inte sparas."},
      {"update.not_opened", "The system could not open the file.", "Systemet kunde inte öppna filen."},
      {"no.such.code", "Something went wrong.", "Något gick fel."},
      {"", "Something went wrong.", "Något gick fel."},
  };
  auto& locale = i18n::LocaleSettings::instance();
  // `pick` is a pointer to member, so `c.*pick` reads the column of the language just set: `en` in
  // the first round, `sv` in the second.
  for (const auto& [language, pick] : {std::pair{i18n::AppLocale::en, &Case::en}, {i18n::AppLocale::sv, &Case::sv}}) {
    locale.setLocale(language);
    for (const Case& c : cases) {
      EXPECT_EQ(i18n::errorText(c.code), c.*pick) << c.code;
      EXPECT_EQ(i18n::errorText(foundation::CodedError(c.code, "for the log")), c.*pick) << c.code;
    }
  }
}

TEST_F(ErrorTextsTest, AFailureWithoutACodeReadsAsTheGeneralTextNeverItsMessage) {
  const std::runtime_error plain("token abc123 refused");
  EXPECT_EQ(i18n::errorText(plain), "Something went wrong.");
  EXPECT_EQ(i18n::errorText(std::make_exception_ptr(plain)), "Something went wrong.");
  // An int does not derive from std::exception, so a handler for that type alone would let it
  // through.
  EXPECT_EQ(i18n::errorText(std::make_exception_ptr(42)), "Something went wrong.");
  // A null pointer holds nothing to rethrow, yet must still give a text.
  EXPECT_EQ(i18n::errorText(std::exception_ptr()), "Something went wrong.");
  // The code survives the wrapping and picks the text; "secret 1" must not show.
  EXPECT_EQ(i18n::errorText(std::make_exception_ptr(foundation::CodedError("backend.unreachable", "secret 1"))),
            "Could not reach the server");
}

}  // namespace
