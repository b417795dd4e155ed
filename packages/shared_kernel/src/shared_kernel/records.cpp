/*
 * Writes the text forms of the larger records and converts EnumOption to and from JSON. Each
 * toString chains field() calls on a temporary TextForm, whose toText overloads turn a value into
 * text, going through the toString of nested records, and str() closes the form. The order of the
 * calls is the order in the text, and the quoted names are plain literals, so a new or renamed
 * member has to be carried over here by hand.
 */
#include "shared_kernel/application.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/harvest_object.h"
#include "shared_kernel/hpr.h"
#include "shared_kernel/marking.h"

namespace shared_kernel {

// The doubles pass through formatDouble, so an altitude of 12 reads "12.0" and a value that is not
// a number reads "NaN".
std::string Position::toString() const {
  return TextForm("Position")
      .field("latitude", latitude)
      .field("longitude", longitude)
      .field("altitude", altitude)
      .field("speed", speed)
      .field("course", course)
      .field("timeStampInUtc", timeStampInUtc)
      .field("hdop", hdop)
      .str();
}

// Texts go in bare, without quotes or escapes: a name holding ", " looks like a field break, so
// the result is for reading and not for parsing back.
std::string HarvestObject::toString() const {
  return TextForm("HarvestObject")
      .field("id", id)
      .field("objectUserId", objectUserId)
      .field("objectName", objectName)
      .field("contractNumber", contractNumber)
      .str();
}

// An absent sub-object or session end prints as "null", so the field names stay the same whether
// or not the values are there.
std::string HarvestObjectSession::toString() const {
  return TextForm("HarvestObjectSession")
      .field("harvestObjectId", harvestObjectId)
      .field("harvestSubObjectId", harvestSubObjectId)
      .field("sessionStartAt", sessionStartAt)
      .field("sessionEndAt", sessionEndAt)
      .str();
}

// The id prints its whole chain, from log through stem and object definition to machine; a missing
// diameter prints as "null", distinct from a measured 0.
std::string Log::toString() const {
  return TextForm("Log")
      .field("id", id)
      .field("topDiameter", topDiameter)
      .field("midDiameter", midDiameter)
      .field("buttDiameter", buttDiameter)
      .field("length", length)
      .field("productKey", productKey)
      .str();
}

std::string Marking::toString() const {
  return TextForm("Marking")
      .field("id", id)
      .field("harvestObjectId", harvestObjectId)
      .field("harvestSubObjectId", harvestSubObjectId)
      .field("markingRow1", markingRow1)
      .field("markingRow2", markingRow2)
      .field("location", location)
      .field("markingInitiatedAt", markingInitiatedAt)
      .field("markingCompletedAt", markingCompletedAt)
      .str();
}

std::string Application::toString() const {
  return TextForm("Application")
      .field("id", id)
      .field("createdAt", createdAt)
      .field("updatedAt", updatedAt)
      .field("requiredMinVersion", requiredMinVersion)
      .field("name", name)
      .field("description", description)
      .str();
}

std::string ApplicationRelease::toString() const {
  return TextForm("ApplicationRelease")
      .field("id", id)
      .field("createdAt", createdAt)
      .field("applicationId", applicationId)
      .field("version", version)
      .field("downloadUrl", downloadUrl)
      .field("releaseNotes", releaseNotes)
      .str();
}

// A field compiles here only if its type has a toText overload or a toString() that gives a text.
std::string ApplicationSettingMetadata::toString() const {
  return TextForm("ApplicationSettingMetadata")
      .field("id", id)
      .field("createdAt", createdAt)
      .field("updatedAt", updatedAt)
      .field("version", version)
      .field("applicationId", applicationId)
      .field("path", path)
      .field("type", type)
      .field("name", name)
      .field("description", description)
      .field("defaultValue", defaultValue)
      .field("minValue", minValue)
      .field("maxValue", maxValue)
      .field("unit", unit)
      .field("enumOptions", enumOptions)
      .field("scope", scope)
      .str();
}

std::string ApplicationSetting::toString() const {
  return TextForm("ApplicationSetting")
      .field("id", id)
      .field("createdAt", createdAt)
      .field("applicationSettingMetadataId", applicationSettingMetadataId)
      .field("applicationVersionId", applicationVersionId)
      .field("value", value)
      .str();
}

// Extra keys are ignored. A missing key makes at() throw out_of_range, and a value that is not a
// text throws type_error; both derive from nlohmann::json::exception, so a caller can catch that
// one type.
EnumOption EnumOption::fromJson(const nlohmann::json& json) {
  const auto& value = json.at("value");
  const auto& label = json.at("label");
  if (!value.is_string() || !label.is_string()) {
    throw nlohmann::json::type_error::create(302, "EnumOption: \"value\" and \"label\" must be texts", &json);
  }
  return EnumOption{value.get<std::string>(), label.get<std::string>()};
}

// ordered_json keeps insertion order, so "value" is written before "label"; a plain json object
// would sort the keys and put "label" first.
nlohmann::ordered_json EnumOption::toJson() const {
  nlohmann::ordered_json json;
  json["value"] = value;
  json["label"] = label;
  return json;
}

}  // namespace shared_kernel
