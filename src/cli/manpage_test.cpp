#include "cli/manpage.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/files.h"
#include "platform/process.h"

namespace kwa::cli {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// A page whose every value tries to break out of its place.
ManualSource HostilePage() {
  ManualSource page;
  page.Name = "prog";
  page.Summary = "does things \xE2\x80\x94 well";
  page.Version = "9.9 \"beta\"";
  page.Description = {".so /etc/passwd", "'br tricks", "back\\fBslash"};
  page.Flags = {{"dot", "", "string", ".hidden", ".TH evil"},
                {"quote", "q", "", "false", "'quoted start"},
                {"utf", "", "string", "a\xE2\x86\x92z", "bad byte \xFF and tab\there"}};
  page.ExitStatuses = {{"0", "fine caf\xC3\xA9"},
                       {".1", "\xED\xA0\x80 surrogate"},
                       {"2", "overlong \xC0\xAF and \xE0\x80\xAF"}};
  page.ReportFolder = "out/<x>/";
  page.Files = {{"a-b.json", "the \"file\""}};
  page.Environment = {{"'VAR", "x"}};
  page.Examples = {{"prog --dot=.x", ".starts with a dot"}};
  return page;
}

/// Renders roff with groff's man macros (as man(1) does) and returns the text and warnings;
/// skips the test where groff is not installed.
struct Rendered {
  std::string text;
  std::string warnings;
};
std::optional<Rendered> Render(const std::string& roff) {
  if (platform::LookPath("groff").empty()) return std::nullopt;
  auto file = platform::TempFile::Create("kwa-man-", ".1");
  EXPECT_TRUE(file.has_value());
  EXPECT_TRUE(platform::WriteFile(file->Path(), roff).has_value());
  platform::RunOptions opts;
  opts.Out.Capture = true;
  opts.Err.Capture = true;
  opts.Env = {"MANWIDTH=80", "LC_ALL=C.UTF-8"};
  auto run =
      platform::Run("groff", {"-man", "-Tutf8", "-ww", "-rLL=80n", "-P-cbou", file->Path()}, opts);
  EXPECT_TRUE(run && run->Ok()) << platform::RunFailure(run);
  return Rendered{run->Out, run->Err};
}

TEST(ManPage, NamesEveryFlagOfTheTableWithItsDefault) {
  std::string page = RenderManPage(ProductManual("2026-01-02"));
  auto escaped = [](const std::string& s) {
    std::string out;
    for (char c : s) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
  };
  for (const auto& f : Flags()) {
    std::string tag = "\\fB\\-\\-" + escaped(f.Name) + "\\fR";
    if (!f.Shorthand.empty()) tag = "\\fB\\-" + f.Shorthand + "\\fR, " + tag;
    if (TakesValue(f)) tag += " \\fI" + ValueType(f) + "\\fR";
    EXPECT_NE(page.find(".TP\n" + tag + "\n"), std::string::npos) << f.Name << "\n" << page;
    if (TakesValue(f) && !DefaultText(f).empty()) {
      size_t at = page.find(tag + "\n");
      size_t next = page.find(".TP", at + 1);
      std::string body = page.substr(at, next - at);
      EXPECT_NE(body.find("Default: \\fB" + escaped(DefaultText(f)) + "\\fR."), std::string::npos)
          << body;
    }
  }
  EXPECT_NE(page.find(".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"), std::string::npos);
  EXPECT_TRUE(page.starts_with(
      ".TH \"KORVANE\\-WEB\\-AUDIT\" 1 \"2026\\-01\\-02\" \"korvane\\-web\\-audit "))
      << page.substr(0, 200);
}

TEST(ManPage, HasTheSectionsInOrderWithEveryExitStatus) {
  std::string page = RenderManPage(ProductManual(""));
  size_t last = 0;
  for (const char* section :
       {".SH NAME\nkorvane\\-web\\-audit \\- ", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n",
        ".SH OPTIONS\n", ".SH \"EXIT STATUS\"\n", ".SH FILES\n", ".SH ENVIRONMENT\n",
        ".SH EXAMPLES\n", ".SH \"SEE ALSO\"\n"}) {
    size_t at = page.find(section);
    ASSERT_NE(at, std::string::npos) << section;
    EXPECT_GT(at, last) << section << " out of order";
    last = at;
  }
  std::string exits = page.substr(page.find("EXIT STATUS"), page.find(".SH FILES"));
  for (const char* status : {"0", "1", "2", "3", "130", "143"}) {
    EXPECT_NE(exits.find(".TP\n\\fB" + std::string(status) + "\\fR\n"), std::string::npos)
        << status;
  }
  for (const char* file : {"results.json", "summary.md", "index.html", "report.pdf", "junit.xml",
                           "pages.tsv", "report.html"}) {
    EXPECT_NE(page.find(file), std::string::npos) << file;
  }
  for (const char* variable : {"NO_COLOR", "http_proxy", "https_proxy", "no_proxy", "TMPDIR"}) {
    EXPECT_NE(page.find("\\fB" + std::string(variable)), std::string::npos) << variable;
  }
}

TEST(ManPage, NoValueIsReadAsARequestOrAnEscape) {
  std::string page = RenderManPage(HostilePage());
  const std::vector<std::string> requests = {".TH ", ".SH ", ".TP", ".PP", ".RS ", ".RE",
                                             ".EX",  ".EE",  ".br", ".nh", ".ad l"};
  for (const auto& line : Lines(page)) {
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
    bool known = false;
    for (const auto& r : requests) known = known || line.starts_with(r);
    EXPECT_TRUE(known) << "a value became a request: " << line;
  }
  for (const char* expected :
       {"\\&.so /etc/passwd", "\\&'br tricks", "back\\efBslash",
        "\\fB\\-\\-dot\\fR \\fIstring\\fR\n\\&.TH evil.", "Default: \\fB.hidden\\fR.", "\\(em",
        "caf\\[u00E9]", "a\\(->z", "\\[uFFFD] surrogate",
        "overlong \\[uFFFD]\\[uFFFD] and \\[uFFFD]", "bad byte \\[uFFFD] and tab here",
        "\\fB.1\\fR", "prog \\-\\-dot=.x", "\\(dq"}) {
    // Dots and quotes inside a line are plain text; only a line's first character matters.
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
  }
}

TEST(ManPage, GroffRendersItWithoutWarnings) {
  for (const auto& source : {ProductManual("2026-01-02"), HostilePage()}) {
    auto rendered = Render(RenderManPage(source));
    if (!rendered) GTEST_SKIP() << "groff is not installed";
    EXPECT_EQ(rendered->warnings, "") << source.Name;
    if (source.Name == "prog") {
      for (const char* shown : {".so /etc/passwd", "'br tricks", "back\\fBslash", ".TH evil.",
                                "a→z", "café", "prog --dot=.x", "\"file\""}) {
        EXPECT_NE(rendered->text.find(shown), std::string::npos) << shown << "\n" << rendered->text;
      }
    }
  }
}

TEST(ManPage, ExamplesFitAnEightyColumnTerminal) {
  // An example is a line of no-fill text, indented 11 columns: it is never wrapped, so a
  // longer one runs past the edge of the terminal.
  for (const auto& e : Examples()) EXPECT_LE(e.Term.size(), 80u - 11u) << e.Term;
}

}  // namespace
}  // namespace kwa::cli
