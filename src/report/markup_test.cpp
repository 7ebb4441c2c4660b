#include "report/markup.h"

#include <gtest/gtest.h>

namespace kwa::report {
namespace {

TEST(Markup, EscapeReplacesEveryCharacterThatCouldStartMarkup) {
  using namespace std::string_literals;
  EXPECT_EQ(EscapeHTML("<a href=\"x\" title='y'>&</a>"),
            "&lt;a href=&#34;x&#34; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
  EXPECT_EQ(EscapeHTML("a\0b"s),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(EscapeHTML("plain – ünïcode 🟢"), "plain – ünïcode 🟢");
}

TEST(Markup, BuilderEscapesWhatIsNotALiteral) {
  Markup m("<b class='");
  m.Text("x' onclick='y").Lit("'>").Int(-7).Lit("</b>");
  EXPECT_EQ(m.Str(), "<b class='x&#39; onclick=&#39;y'>-7</b>");
}

TEST(Markup, FilterURLLetsOnlyAllowedSchemesThrough) {
  const std::string unsafe(kUnsafeURL);
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"https://example.org/a?b=1#c", "https://example.org/a?b=1#c"},
      {"HTTP://example.org/", "HTTP://example.org/"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"./page.report.html", "./page.report.html"},
      {"/path/with space/\"quote\"<x>", "/path/with%20space/%22quote%22%3Cx%3E"},
      {"./a:b", "./a:b"},
      {"https://example.org/ünï", "https://example.org/%C3%BCn%C3%AF"},
      {"javascript:alert(1)", unsafe},
      {"JaVaScRiPt:alert(1)", unsafe},
      {"  javascript:alert(1)", unsafe},
      {"java\tscr\nipt:alert(1)", unsafe},
      {"\x01javascript:alert(1)", unsafe},
      {"vbscript:msgbox", unsafe},
      {"data:text/html,<script>alert(1)</script>", unsafe},
      {"file:///etc/passwd", unsafe},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterURL(c.in), c.out) << c.in;
}

TEST(Markup, URLPartsCannotEndThePathOrBringAScheme) {
  EXPECT_EQ(EscapeURLPart("javascript:alert(1)"), "javascript%3Aalert%281%29");
  EXPECT_EQ(EscapeURLPart("a b/c?d#e&f\"g'"), "a%20b%2Fc%3Fd%23e%26f%22g%27");
  EXPECT_EQ(EscapeURLPart("example_com-page.1~"), "example_com-page.1~");
}

TEST(Markup, OnlyImageDataURIsAreVouchedFor) {
  EXPECT_TRUE(TrustedURL::ImageDataURI("data:image/png;base64,iVBORw0KGgo="));
  EXPECT_TRUE(TrustedURL::ImageDataURI("data:image/svg+xml;base64,PHN2Zz4="));
  EXPECT_FALSE(TrustedURL::ImageDataURI(""));
  EXPECT_FALSE(TrustedURL::ImageDataURI("javascript:alert(1)"));
  EXPECT_FALSE(TrustedURL::ImageDataURI("data:text/html;base64,PHNjcmlwdD4="));
  EXPECT_FALSE(TrustedURL::ImageDataURI("data:image/png,<svg onload=alert(1)>"));
  EXPECT_FALSE(TrustedURL::ImageDataURI("data:image/png;base64,AAAA\" onerror=\"x"));
}

}  // namespace
}  // namespace kwa::report
