#pragma once
/// A value read from an outside source, with the ways it can be missing kept apart as states.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kwa::platform {

/// Why a reading holds no value. The reports tell the two apart: a value asked for and not
/// supplied reads "N/A" (or -1 where a whole number is expected), one never recorded (mostly
/// because the tool that gives it was skipped) reads as nothing.
enum class Absence : uint8_t { NotSupplied, NotRecorded };

/// A value as a source gave it: present, or absent for a reason. Where the source gave the
/// value as text that is kept as it came (a CSV cell of another tool is neither validated nor
/// converted), that text stays beside the value: the reports show the text, the
/// machine-readable outputs the value read from it, which is none for a text that is no such
/// value.
template <class T>
struct Reading {
  std::optional<T> Value;
  Absence Missing = Absence::NotSupplied;  ///< why there is no Value; unused when there is one
  std::optional<std::string> AsGiven;      ///< the source's own text, when kept

  static Reading Of(T v) { return {std::move(v), Absence::NotSupplied, std::nullopt}; }
  static Reading NotSupplied() { return {}; }
  static Reading NotRecorded() { return {std::nullopt, Absence::NotRecorded, std::nullopt}; }
  bool operator==(const Reading&) const = default;
};

}  // namespace kwa::platform
