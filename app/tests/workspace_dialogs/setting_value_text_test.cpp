// The values of a proposal card in the language the operator chose: yes/no
// settings read "No -> Yes" ("Nej -> Ja"), decimals take the language's
// decimal mark, choices their label; the name stays as the backend gives it.
#include <gtest/gtest.h>

#include "i18n/locale_settings.h"
#include "ui/workspace/dialogs/setting_proposal_banner.h"
#include "services/backend/setting_proposals_backend.h"

namespace {

using services::SettingProposal;

SettingProposal proposalOf(const std::string& type, const std::string& current, const std::string& proposed) {
  quorvane_api::SettingProposal p;
  p.id = "p1";
  p.setting.metadata.name = "Track position";
  p.setting.metadata.type = type;
  p.setting.metadata.enumOptions = R"([{"value": "fast", "label": "Fast"}, {"value": "slow", "label": "Slow"}])";
  p.setting.value = current;
  p.proposedValue = proposed;
  return services::settingProposalFrom(p);
}

class SettingValueTextTest : public ::testing::Test {
 protected:
  ~SettingValueTextTest() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }
};

TEST_F(SettingValueTextTest, ValuesReadInTheLanguageChosen) {
  const struct {
    i18n::AppLocale locale;
    const char* type;
    const char* current;
    const char* proposed;
    const char* line;
  } cases[] = {
      {i18n::AppLocale::en, "bool", "false", "true", "Track position: No -> Yes"},
      {i18n::AppLocale::sv, "bool", "FALSE", "true", "Track position: Nej -> Ja"},
      {i18n::AppLocale::en, "double", "4.1", "7.75", "Track position: 4.1 -> 7.75"},
      {i18n::AppLocale::sv, "double", "4.1", "7.75", "Track position: 4,1 -> 7,75"},
      {i18n::AppLocale::sv, "enum", "slow", "fast", "Track position: Slow -> Fast"},
      {i18n::AppLocale::sv, "int", "10", "15", "Track position: 10 -> 15"},
      // A value that is not one of the type stays as it stands.
      {i18n::AppLocale::en, "bool", "false", "maybe", "Track position: No -> maybe"},
  };
  for (const auto& c : cases) {
    i18n::LocaleSettings::instance().setLocale(c.locale);
    ui::workspace::ProposalCard card({proposalOf(c.type, c.current, c.proposed)}, false);
    ASSERT_FALSE(card.lines().isEmpty());
    EXPECT_EQ(card.lines().front(), QString::fromUtf8(c.line)) << c.type;
  }
}

}  // namespace
