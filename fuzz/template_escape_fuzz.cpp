/// The page template's escaping: any bytes as a value printed in element text, in quoted
/// attributes and in addresses. A value must never add a "<", a quotation mark or an
/// apostrophe of its own to the page, so the page holds exactly as many as the template.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/markup.h"
#include "report/page_template.h"

namespace {

using kwa::report::tpl::PageTemplate;
using kwa::report::tpl::Record;
using kwa::report::tpl::Value;

constexpr std::string_view kTemplate =
    R"(<p>{{V}}</p><b title="{{V}}">{{V}}</b><i title='{{V}}'>{{M}}</i>)"
    R"(<a href="{{V}}">x</a><a href='./{{V}}.html'>y</a>{{#L}}<li>{{.}}</li>{{/L}})";

size_t Count(std::string_view s, char c) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), c));
}

const PageTemplate& Template() {
  static const PageTemplate t = [] {
    auto parsed = PageTemplate::Parse("fuzz", kTemplate, {});
    if (!parsed) std::abort();
    return std::move(*parsed);
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  kwa::report::Markup markup;
  markup.Lit("<em>").Text(value).Lit("</em>");
  Record r;
  r.Set("V", value).Set("M", markup).Set("L", kwa::report::tpl::List{Value(value), Value(value)});
  std::string out;
  if (!Template().Render(Value(std::move(r)), out)) std::abort();
  // The template's own characters: its "<", plus the markup literal's two and the second
  // list entry's two; its quotation marks and apostrophes, once each.
  const size_t lt = Count(out, '<'), quot = Count(out, '"'), apos = Count(out, '\'');
  const size_t wantLt = Count(kTemplate, '<') + 2 /* <em></em> */ + 2 /* second <li></li> */;
  if (lt != wantLt || quot != Count(kTemplate, '"') || apos != Count(kTemplate, '\'')) {
    std::abort();
  }
  return 0;
}
