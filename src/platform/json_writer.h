#pragma once
/// A streaming JSON writer: values are appended to one string as they are written, with no
/// document tree in between. A site of ten thousand pages makes a results file of tens of
/// megabytes; building it as a tree first costs several times the writing itself.
///
/// Output is indented like a conventional pretty printer (two spaces per level, `"key": value`)
/// down to a chosen depth; containers deeper than that are written on one line, so a long list
/// of records can read one record per line.
/// Strings are escaped as JSON requires and bytes that are not valid UTF-8 become U+FFFD, so
/// text from any web page or tool always yields a readable document. Numbers that are not
/// finite have no JSON form and are written as null.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kwa::platform {

class JsonWriter {
 public:
  /// `indent` spaces per level (0: all on one line); containers nested deeper than
  /// `prettyDepth` levels are written compact.
  explicit JsonWriter(int indent = 2, size_t prettyDepth = SIZE_MAX)
      : indent_(indent), prettyDepth_(prettyDepth) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  /// The name of the next member; must stand inside an object, before its value.
  JsonWriter& Key(std::string_view name);

  JsonWriter& String(std::string_view text);
  JsonWriter& Int(int64_t v);
  JsonWriter& Double(double v);
  JsonWriter& Bool(bool v);
  JsonWriter& Null();
  /// A value already serialised as JSON by someone else (compact or not); inserted verbatim.
  JsonWriter& Raw(std::string_view json);

  /// The text so far; complete once every object and array is closed.
  const std::string& Text() const { return out_; }
  std::string Take() { return std::move(out_); }
  void Reserve(size_t bytes) { out_.reserve(bytes); }

 private:
  /// Separator and line break before a value or key at the current level.
  void next();
  void Open(char c);
  void Close(char c);
  void newLine();
  bool pretty() const { return indent_ > 0 && empty_.size() <= prettyDepth_; }

  std::string out_;
  /// Per open container: whether it has no member yet.
  std::vector<bool> empty_;
  int indent_;
  size_t prettyDepth_;
  bool afterKey_ = false;
};

/// Appends `text` as a quoted JSON string (escapes, U+FFFD for invalid UTF-8).
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace kwa::platform
