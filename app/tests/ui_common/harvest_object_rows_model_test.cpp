// The HPR page's object list rows: one per mirrored object, the name over
// the object's user id, shown only; renames change rows in place, a new
// number of objects resets the list.
#include "ui/models/harvest_object_rows_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using services::HarvestObjectWithSubObjects;
using ui::models::HarvestObjectRowsModel;

HarvestObjectWithSubObjects object(std::int64_t id, const std::string& name, const std::string& userId) {
  return HarvestObjectWithSubObjects{{id, userId, "K", name}, {{id * 10, id, "S", "Sub"}}};
}

TEST(HarvestObjectRowsModelTest, ShowsEachObjectsNameOverItsUserIdAndFollowsChanges) {
  HarvestObjectRowsModel model;
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  model.setObjects({object(1, "North", "U1"), object(2, "South", "U2")});
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.index(0).data().toString(), "North\nU1");
  EXPECT_EQ(model.index(1).data(HarvestObjectRowsModel::nameRole).toString(), "South");
  EXPECT_EQ(model.index(1).data(HarvestObjectRowsModel::userIdRole).toString(), "U2");
  EXPECT_EQ(model.flags(model.index(0)), Qt::ItemIsEnabled) << "the rows take no selection";
  EXPECT_EQ(reset.count(), 1);

  model.setObjects({object(1, "North", "U1"), object(2, "South", "U2")});
  EXPECT_EQ(reset.count() + changed.count(), 1) << "the same list again changes nothing";

  model.setObjects({object(1, "North", "U1"), object(2, "South ridge", "U2")});
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(changed.count(), 1) << "a rename changes the rows in place";
  EXPECT_EQ(model.index(1).data().toString(), "South ridge\nU2");

  model.setObjects({});
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(reset.count(), 2);
  EXPECT_FALSE(model.index(0).data().isValid());
}

}  // namespace
