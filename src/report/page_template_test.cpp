#include "report/page_template.h"

#include <gtest/gtest.h>

namespace kwa::report::tpl {
namespace {

Result<std::string> Fill(std::string_view text, const Value& data, FuncMap funcs = {}) {
  auto t = PageTemplate::Parse("t", text, std::move(funcs));
  if (!t) return std::unexpected(t.error());
  std::string out;
  if (auto r = t->Render(data, out); !r) return std::unexpected(r.error());
  return out;
}

FuncMap Bold() {
  return {{"bold", [](std::span<const Value> args) -> Result<Value> {
             const auto* s = args[0].get<std::string>();
             return Value(Markup("<b>").Text(s != nullptr ? *s : "").Lit("</b>"));
           }}};
}

TEST(PageTemplate, EachPlaceGetsItsOwnEscape) {
  const std::string hostile = "x\"><script>alert('1')</script>";
  Record data;
  data.Set("V", hostile)
      .Set("Bad", "javascript:alert(1)")
      .Set("Good", "https://example.org/a b")
      .Set("Name", "a b/../c?d#e")
      .Set("Logo", *TrustedURL::ImageDataURI("data:image/png;base64,AAAA"));
  auto out = Fill(
      "<p title=\"{{V}}\">{{V}}</p><title>{{V}}</title>"
      "<a href=\"{{Bad}}\">1</a><a href='{{Good}}'>2</a><a href=\"./{{Name}}.html\">3</a>"
      "<img src=\"{{Logo}}\"><img src=\"{{V}}\"><p>{{bold V}}</p><p class=\"{{bold V}}\"></p>",
      Value(data), Bold());
  ASSERT_TRUE(out) << out.error().Message;
  const std::string esc = "x&#34;&gt;&lt;script&gt;alert(&#39;1&#39;)&lt;/script&gt;";
  EXPECT_EQ(*out, "<p title=\"" + esc + "\">" + esc + "</p><title>" + esc +
                      "</title>"
                      "<a href=\"about:invalid#kwa-unsafe-url\">1</a>"
                      "<a href='https://example.org/a%20b'>2</a>"
                      "<a href=\"./a%20b%2F..%2Fc%3Fd%23e.html\">3</a>"
                      "<img src=\"data:image/png;base64,AAAA\">"
                      "<img src=\"x%22%3E%3Cscript%3Ealert(&#39;1&#39;)%3C/script%3E\">"
                      "<p><b>" +
                      esc + "</b></p><p class=\"&lt;b&gt;" + EscapeHTML(esc) + "&lt;/b&gt;\"></p>");
}

TEST(PageTemplate, PlacesNoEscapeCanMakeSafeAreRejectedAtParse) {
  const char* bad[] = {
      "<script>var x = '{{V}}';</script>",
      "<style>p { color: {{V}}; }</style>",
      "<p onclick=\"go('{{V}}')\">x</p>",
      "<p style=\"color: {{V}}\">x</p>",
      "<p class={{V}}>x</p>",
      "<p {{V}}>x</p>",
      "<!-- {{V}} -->",
      "<{{V}}>",
      "</{{V}}>",
      "<!-{{V}}",
      "<a href=\"{{#V}}x{{/V}}{{V}}\">",
      "<p {{#V}}title=\"{{/V}}\">",
      "{{#V}}<b>{{else}}<i title=\"{{/V}}",
      "{{#V}}x",
      "{{#V}}x{{/W}}",
      "{{/V}}",
      "{{else}}",
      "{{V",
      "{{nosuch V}}",
      "{{V W}}",
      "{{len (V}}",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(PageTemplate::Parse("t", text, {})) << text;
  }
}

TEST(PageTemplate, SectionsLoopBranchAndLookOutwards) {
  Record row1, row2;
  row1.Set("Name", "a").Set("Tags", List{Value("x"), Value("y")});
  row2.Set("Name", "b").Set("Tags", List{});
  Record data;
  data.Set("Rows", List{Value(row1), Value(row2)})
      .Set("Site", "S")
      .Set("Empty", List{})
      .Set("Flag", false)
      .Set("Zero", int64_t{0})
      .Set("Text", "t")
      .Set("None", Value());
  auto out = Fill(
      "{{#Rows}}[{{@index}} {{Name}}@{{Site}}:{{#Tags}}{{.}}{{else}}none{{/Tags}}]{{/Rows}}"
      "|{{#Empty}}x{{else}}empty{{/Empty}}{{^Empty}}!{{/Empty}}"
      "|{{#Flag}}T{{else}}F{{/Flag}}{{#Zero}}T{{else}}F{{/Zero}}{{#None}}T{{else}}F{{/None}}"
      "|{{#Text}}({{.}}){{/Text}}{{^Text}}no{{/Text}}"
      "|{{len Rows}} {{not Empty}} {{#eq Site \"S\"}}eq{{/eq}}{{#eq (len Empty) 1}}1{{/eq}}",
      Value(data));
  ASSERT_TRUE(out) << out.error().Message;
  EXPECT_EQ(*out, "[0 a@S:xy][1 b@S:none]|empty!|FFF|(t)|2 true eq");
}

TEST(PageTemplate, RunErrorsNameThePlaceAndKeepWhatWasWritten) {
  Record data;
  data.Set("A", "ok").Set("L", List{}).Set("R", Record().Set("X", 1));
  struct Case {
    const char* text;
    const char* message_part;
  } cases[] = {
      {"{{A}}-{{Missing}}", "line 1: {{Missing}}: no field Missing"},
      {"{{A}}-{{R.Y}}", "no field Y in R.Y"},
      {"{{A}}-{{L}}", "cannot print a list"},
      {"{{A}}-{{len R}}", "len of record"},
      {"{{A}}-\n{{@index}}", "line 2: {{@index}}: @index outside a list"},
  };
  for (const auto& c : cases) {
    auto t = PageTemplate::Parse("t", c.text, {});
    ASSERT_TRUE(t) << c.text;
    std::string out;
    auto r = t->Render(Value(data), out);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().Message.find(c.message_part), std::string::npos) << r.error().Message;
    EXPECT_TRUE(out.starts_with("ok-")) << out;
  }
}

}  // namespace
}  // namespace kwa::report::tpl
