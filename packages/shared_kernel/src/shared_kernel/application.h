/*
 * Plain value records for applications, their releases and their settings, linked by identifier
 * rather than by pointer. A release and a setting definition each carry the ApplicationId they
 * belong to, and a setting carries the identifiers of its definition and of a release. Nothing
 * here checks that the referenced records exist or agree, so code that joins them must do so.
 * Equality is memberwise, and each hash is built from the same members, so the records can serve
 * as keys in hashed containers.
 */
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "shared_kernel/date_time.h"
#include "shared_kernel/text_form.h"

namespace shared_kernel {

// A type of its own instead of a bare integer, so that an ApplicationReleaseId cannot be passed
// where an ApplicationId is expected. A default-constructed value holds 0.
struct ApplicationId {
  std::int64_t id = 0;

  friend bool operator==(const ApplicationId&, const ApplicationId&) = default;
  std::size_t hash() const { return hashRecord("ApplicationId", id); }
  std::string toString() const { return TextForm("ApplicationId").field("id", id).str(); }
};

struct Application {
  ApplicationId id;
  DateTime createdAt;
  DateTime updatedAt;
  std::int64_t requiredMinVersion = 0;
  std::string name;
  std::string description;

  friend bool operator==(const Application&, const Application&) = default;
  // A new member joins operator== by itself but must be added here by hand. Leaving it out keeps
  // the hash valid, since equal records still agree, but records that differ only in that member
  // then collide.
  std::size_t hash() const {
    return hashRecord("Application", id, createdAt, updatedAt, requiredMinVersion, name, description);
  }
  std::string toString() const;
};

struct ApplicationReleaseId {
  std::int64_t id = 0;

  friend bool operator==(const ApplicationReleaseId&, const ApplicationReleaseId&) = default;
  std::size_t hash() const { return hashRecord("ApplicationReleaseId", id); }
  std::string toString() const { return TextForm("ApplicationReleaseId").field("id", id).str(); }
};

struct ApplicationRelease {
  ApplicationReleaseId id;
  DateTime createdAt;
  ApplicationId applicationId;
  std::int64_t version = 0;
  std::string downloadUrl;
  std::string releaseNotes;

  // The comparison includes createdAt, and DateTime equality includes its UTC flag: two releases
  // with the same instant, one held as UTC and one as local time, are unequal.
  friend bool operator==(const ApplicationRelease&, const ApplicationRelease&) = default;
  std::size_t hash() const {
    return hashRecord("ApplicationRelease", id, createdAt, applicationId, version, downloadUrl, releaseNotes);
  }
  std::string toString() const;
};

struct ApplicationSettingMetadataId {
  std::int64_t id = 0;

  friend bool operator==(const ApplicationSettingMetadataId&, const ApplicationSettingMetadataId&) = default;
  std::size_t hash() const { return hashRecord("ApplicationSettingMetadataId", id); }
  std::string toString() const { return TextForm("ApplicationSettingMetadataId").field("id", id).str(); }
};

// The definition of one setting. Value, bounds and default are carried as
// text whatever the type; enumOptions is the JSON text of a list of EnumOption.
struct ApplicationSettingMetadata {
  ApplicationSettingMetadataId id;
  DateTime createdAt;
  DateTime updatedAt;
  std::int64_t version = 0;
  ApplicationId applicationId;
  std::string path;
  std::string type;
  std::string name;
  std::string description;
  std::string defaultValue;
  std::string minValue;
  std::string maxValue;
  std::string unit;
  // Compared and hashed as text, so two lists with the same options but different spacing or key
  // order make the definitions unequal.
  std::string enumOptions;
  std::string scope;

  friend bool operator==(const ApplicationSettingMetadata&, const ApplicationSettingMetadata&) = default;
  std::size_t hash() const {
    return hashRecord("ApplicationSettingMetadata", id, createdAt, updatedAt, version, applicationId, path, type,
                      name, description, defaultValue, minValue, maxValue, unit, enumOptions, scope);
  }
  std::string toString() const;
};

// The identifier is text here, unlike the integer identifiers of the other records, so a
// default-constructed one is empty rather than 0.
struct ApplicationSettingId {
  std::string id;

  friend bool operator==(const ApplicationSettingId&, const ApplicationSettingId&) = default;
  std::size_t hash() const { return hashRecord("ApplicationSettingId", id); }
  std::string toString() const { return TextForm("ApplicationSettingId").field("id", id).str(); }
};

struct ApplicationSetting {
  ApplicationSettingId id;
  DateTime createdAt;
  ApplicationSettingMetadataId applicationSettingMetadataId;
  // The release of the application for which the value was set.
  ApplicationReleaseId applicationVersionId;
  std::string value;

  friend bool operator==(const ApplicationSetting&, const ApplicationSetting&) = default;
  std::size_t hash() const {
    return hashRecord("ApplicationSetting", id, createdAt, applicationSettingMetadataId, applicationVersionId,
                      value);
  }
  std::string toString() const;
};

// One choice of an enumerated setting.
struct EnumOption {
  std::string value;
  std::string label;

  friend bool operator==(const EnumOption&, const EnumOption&) = default;
  // XOR ignores order: value "a" with label "b" hashes like value "b" with label "a". Only
  // operator== tells such options apart.
  std::size_t hash() const { return std::hash<std::string>()(value) ^ std::hash<std::string>()(label); }
  std::string toString() const { return TextForm("EnumOption").field("value", value).field("label", label).str(); }

  // Both keys must hold texts; anything else throws nlohmann::json::type_error
  // (or out_of_range for a missing key). Extra keys are ignored.
  static EnumOption fromJson(const nlohmann::json& json);
  // ordered_json writes keys in the order they were inserted, whereas the nlohmann::json taken by
  // fromJson sorts them.
  nlohmann::ordered_json toJson() const;
};

}  // namespace shared_kernel

// These stand after the namespace closes, with qualified names, because std::hash cannot be
// specialised from inside shared_kernel.
SHARED_KERNEL_STD_HASH(shared_kernel::ApplicationId);
SHARED_KERNEL_STD_HASH(shared_kernel::Application);
SHARED_KERNEL_STD_HASH(shared_kernel::ApplicationReleaseId);
SHARED_KERNEL_STD_HASH(shared_kernel::ApplicationRelease);
SHARED_KERNEL_STD_HASH(shared_kernel::ApplicationSettingMetadataId);
SHARED_KERNEL_STD_HASH(shared_kernel::ApplicationSettingMetadata);
SHARED_KERNEL_STD_HASH(shared_kernel::ApplicationSettingId);
SHARED_KERNEL_STD_HASH(shared_kernel::ApplicationSetting);
SHARED_KERNEL_STD_HASH(shared_kernel::EnumOption);
