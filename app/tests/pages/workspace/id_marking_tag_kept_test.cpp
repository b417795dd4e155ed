// The ID marking view is built anew with its page (a visit to the settings
// to switch the language, any navigation): a view built again for the same
// object keeps the tag drawn for it, while a print, another object or
// another row 1 still get a fresh tag.
#include <QSignalSpy>

#include "ui/workspace/id_marking_view.h"
#include "workspace_fixture.h"

namespace workspace_test {
namespace {

using shared_kernel::DateTime;
using ui::workspace::IdMarkingView;

class IdMarkingTagKeptTest : public WorkspaceTest {
 protected:
  IdMarkingTagKeptTest() {
    mirror({{17, "12345678", "K-1", "Norrskogen", {{4, "S-4", "Del 4"}}}, {18, "99", "K-2", "Ås", {}}});
  }
  ~IdMarkingTagKeptTest() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }

  // The tag a view of `session` shows once its start has ended; the view
  // goes again, as the page does when the operator leaves it.
  QString shownTag(const HarvestObjectSession& session) {
    auto* view = new IdMarkingView(services(), session);
    QSignalSpy started(view, &IdMarkingView::started);
    place(view);
    EXPECT_TRUE(started.count() > 0 || started.wait(30000));
    QCoreApplication::processEvents();
    const QString tag = view->tagField()->edit()->text();
    EXPECT_EQ(tag.toStdString(), published() ? published()->tag : std::string());
    delete view;
    QCoreApplication::processEvents();
    return tag;
  }
};

TEST_F(IdMarkingTagKeptTest, ALanguageSwitchAndTheRebuiltPageKeepTheTagUntilAPrintTakesIt) {
  const QString first = shownTag(sessionOf(17, 4));
  ASSERT_EQ(first.size(), 3);
  for (auto locale : {i18n::AppLocale::sv, i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    EXPECT_EQ(shownTag(sessionOf(17, 4)), first);
  }
  EXPECT_EQ(published()->row1, "5678");

  // A print takes the pair and publishes the next one (the printer chain's
  // part); the page built afterwards shows the next one.
  mark(sessionOf(17, 4), "5678", first.toStdString(), DateTime::local(2025, 3, 1, 9, 0));
  client->controlMeasurement.setMarkingText("5678", "QRS");
  QCoreApplication::processEvents();
  EXPECT_EQ(shownTag(sessionOf(17, 4)), "QRS");

  // Another object draws its own tag; coming back draws afresh too, as the
  // kept pair belonged to the other object.
  shownTag(sessionOf(18));
  EXPECT_EQ(published()->row1, "99");
  const QString again = shownTag(sessionOf(17, 4));
  EXPECT_EQ(again.size(), 3);
  EXPECT_EQ(published()->row1, "5678");
}

}  // namespace
}  // namespace workspace_test
