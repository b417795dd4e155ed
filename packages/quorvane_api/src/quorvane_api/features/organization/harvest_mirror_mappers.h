#pragma once

#include "local_db/dao/harvest_mirror_dao.h"
#include "remote_db/dao/remote_organization_dao.h"

namespace quorvane_api {

// Turn the detail JSON of the backend into insert companions of the mirror
// tables. Each reads one JSON object whose keys are the columns it fills; a
// missing required key or a value of the wrong JSON type fails with
// remote_db::ResponseFormatError. Nullable columns are present even when
// null, so that NULL is written.
struct HarvestMirrorMappers {
  static local_db::MachineCompanion machine(const remote_db::Json& json);
  static local_db::HarvestObjectCompanion harvestObject(const remote_db::Json& json);
  static local_db::HarvestSubObjectCompanion harvestSubObject(const remote_db::Json& json);
  static local_db::ObjectDefinitionCompanion objectDefinition(const remote_db::Json& json);
  static local_db::SubObjectCompanion subObject(const remote_db::Json& json);
  static local_db::SpeciesGroupDefinitionCompanion speciesGroupDefinition(const remote_db::Json& json);
  static local_db::ClassifiedProductDefinitionCompanion classifiedProductDefinition(const remote_db::Json& json);
  static local_db::StemCompanion stem(const remote_db::Json& json);
  static local_db::StemCoordinatesCompanion stemCoordinates(const remote_db::Json& json);
  static local_db::LogCompanion log(const remote_db::Json& json);

  // A whole page, ready for HarvestMirrorDao::replaceObjectDetail (the
  // first-page flag and the machine object are the caller's to set).
  static local_db::ObjectDetailPage page(const remote_db::OrgObjectDetailPage& page);
  // The same for a page read but for its row lists: its stems, coordinates
  // and logs are read from the text and mapped where the page is written,
  // a chunk at a time (ObjectDetailPage::streamedRows).
  static local_db::ObjectDetailPage page(remote_db::OrgObjectDetailText page);
};

}  // namespace quorvane_api
