#pragma once

// The declaration every action carries: its name (the text the logs and the
// default text form use) and member-wise equality.

#include <string_view>

// Declares the type name used by the default text form and the logs.
#define APP_STATE_ACTION(Name)                  \
  static constexpr std::string_view name = #Name; \
  friend bool operator==(const Name&, const Name&) = default
// The same with a name of its own: actions whose logged name predates the
// "...Action" type name keep writing the name they always wrote.
#define APP_STATE_ACTION_NAMED(Type, Name)         \
  static constexpr std::string_view name = Name; \
  friend bool operator==(const Type&, const Type&) = default
