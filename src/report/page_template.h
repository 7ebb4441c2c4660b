#pragma once
/// The page templates of the HTML reports: HTML files kept beside their writers and compiled
/// in, filled from a tree of values. Where a value is printed, the template decides how it is
/// escaped: the place each {{slot}} stands in the markup (element text, a quoted attribute, the
/// start or the middle of an address) is worked out once when the template is parsed, and a
/// slot anywhere else (inside a tag, in a script or style, in an event handler, in an unquoted
/// attribute) is a parse error. Only a Markup value, which our own functions build, is printed
/// unescaped, and only in element text.
///
/// Syntax:
///   {{Name}} {{A.B.C}} {{.}}        print a value found by name (innermost scope first)
///   {{fn arg ...}}                  print what a registered function returns; arguments are
///                                   names, ".", "@index" (the loop position), whole numbers,
///                                   "quoted texts" or calls in parentheses
///   {{#head}}...{{else}}...{{/x}}   a list repeats the block per element (else: when empty);
///                                   any other value shows it once when true, else the else part
///   {{^head}}...{{/x}}              the block when the head is false or an empty list
///   {{! text }}                     a comment, not printed
/// `x` in the closing action repeats the head's first word. False are: no value, false, 0, an
/// empty text, empty markup and an empty list.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "report/markup.h"

namespace kwa::report::tpl {

class Value;
using List = std::vector<Value>;

/// A record: named values in the order they were set.
class Record {
 public:
  Record& Set(std::string name, Value value);
  const Value* Find(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, Value>> fields_;
};

class Value {
 public:
  using Data = std::variant<std::monostate, bool, int64_t, double, std::string, Markup, TrustedURL,
                            List, Record>;

  Value() = default;
  Value(bool b) : data_(b) {}
  Value(int v) : data_(int64_t{v}) {}
  Value(int64_t v) : data_(v) {}
  Value(double v) : data_(v) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Markup m) : data_(std::move(m)) {}
  Value(TrustedURL u) : data_(std::move(u)) {}
  Value(List l) : data_(std::move(l)) {}
  Value(Record r) : data_(std::move(r)) {}

  const Data& data() const { return data_; }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&data_);
  }
  bool IsNone() const { return std::holds_alternative<std::monostate>(data_); }
  /// The truth of the value in a section head.
  bool Truthy() const;
  /// A short name of the value's kind for error messages ("text", "list", ...).
  std::string_view KindName() const;

 private:
  Data data_;
};

/// A registered template function. It gets the evaluated arguments and fails on a wrong count
/// or kind of argument, which ends the run of the template with that error.
using Func = std::function<Result<Value>(std::span<const Value> args)>;
using FuncMap = std::map<std::string, Func, std::less<>>;

/// "len" (number of entries of a list or bytes of a text), "not" (the negated truth of its
/// argument) and "eq" (two equal texts, integers or truth values) are always there; a writer's
/// own function of the same name replaces them.
class PageTemplate {
 public:
  /// Parses `text`; `name` appears in error messages. Unknown functions, unbalanced sections
  /// and slots in places that cannot be escaped are reported here.
  static Result<PageTemplate> Parse(std::string name, std::string_view text, FuncMap funcs);

  /// Fills the template from `data` (the outermost scope, normally a Record) and appends the
  /// page to `out`. On an error `out` holds what was written before it.
  Status Render(const Value& data, std::string& out) const;

  struct Node;

 private:
  std::string name_;
  FuncMap funcs_;
  std::shared_ptr<const std::vector<Node>> nodes_;
};

}  // namespace kwa::report::tpl
