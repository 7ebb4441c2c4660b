#include "report/findings_csv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "findings_support.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using Table = std::vector<std::vector<std::string>>;

/// An RFC 4180 reader, strict: records end in CRLF, a quoted cell's quotes are doubled, and
/// nothing else may follow a closing quote. Fails the test on anything else.
Table ReadCSV(const std::string& text) {
  Table rows(1, std::vector<std::string>(1));
  size_t i = 0;
  while (i < text.size()) {
    std::string& cell = rows.back().back();
    if (text[i] == '"' && cell.empty()) {
      ++i;
      for (;;) {
        if (i >= text.size()) {
          ADD_FAILURE() << "unclosed quote";
          return rows;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            cell += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\r') {
        ADD_FAILURE() << "text after a closing quote at " << i;
      }
      continue;
    }
    if (text[i] == ',') {
      rows.back().emplace_back();
      ++i;
    } else if (text.compare(i, 2, "\r\n") == 0) {
      rows.emplace_back(1);
      i += 2;
    } else {
      EXPECT_NE(text[i], '"') << "a bare quote at " << i;
      EXPECT_NE(text[i], '\n') << "a bare line feed at " << i;
      EXPECT_NE(text[i], '\r') << "a bare carriage return at " << i;
      cell += text[i++];
    }
  }
  EXPECT_TRUE(rows.back().size() == 1 && rows.back()[0].empty()) << "the last record ends in CRLF";
  rows.pop_back();
  return rows;
}

TEST(FindingsCSV, CellsAreQuotedAndMadeInertAsASpreadsheetNeeds) {
  struct Case {
    std::string text, cell, read;  ///< the text, the cell written, what a reader reads back
  };
  for (const Case& c : std::vector<Case>{
           {"", "", ""},
           {"plain title", "plain title", "plain title"},
           {"a,b", "\"a,b\"", "a,b"},
           {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
           {"line\nbreak", "\"line\nbreak\"", "line\nbreak"},
           {"cr\rhere", "\"cr\rhere\"", "cr\rhere"},
           {"crlf\r\nhere", "\"crlf\r\nhere\"", "crlf\r\nhere"},
           {"=SUM(A1:A9)", "'=SUM(A1:A9)", "'=SUM(A1:A9)"},
           {"+1", "'+1", "'+1"},
           {"-2+3", "'-2+3", "'-2+3"},
           {"@cmd", "'@cmd", "'@cmd"},
           {"\tcalc", "'\tcalc", "'\tcalc"},
           {"\rcalc", "\"'\rcalc\"", "'\rcalc"},
           {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
            "'=HYPERLINK(\"http://x\",\"y\")"},
           {"a=b", "a=b", "a=b"},
           {"'quoted", "'quoted", "'quoted"},
       }) {
    EXPECT_EQ(CsvCell(c.text), c.cell) << c.text;
    EXPECT_EQ(ReadCSV(CsvCell(c.text) + "\r\n"), Table{{c.read}}) << c.text;
  }
}

TEST(FindingsCSV, OneRowPerGroupInRankOrderUnderAHeader) {
  findings::Findings f = kwa::testing::MakeFindings(3, 12);
  f.Groups[0] = kwa::testing::MakeGroup(
      "Reduce unused JavaScript, \"really\"", 12, findings::Severity::Serious,
      {findings::Tool::Lighthouse}, 1234.4, 348160.6,
      {"https://site.example/a.js", "https://site.example/b.js", "c", "d", "e", "f", "g"});
  f.Groups[0].Category = findings::Area::Performance;
  f.Groups[0].Fingerprint = "a1b2c3d4e5f60718";
  f.Groups[0].Key = "lighthouse:unused-javascript";
  f.Groups[1].Title = "=cmd|' /C calc'!A0";
  f.Groups[1].Tools = {findings::Tool::Lighthouse, findings::Tool::Axe, findings::Tool::Pa11y};
  f.Groups[1].State = findings::Status::Persisting;
  f.Groups[1].Waiver = findings::WaiverMatch{1, "-legacy page, see @ops", "2027-01-01", false};
  f.Groups[2].Title = "Line one\r\nline two";
  f.Groups[2].Waiver = findings::WaiverMatch{2, "old", "2026-01-01", true};
  f.Groups[2].State = findings::Status::Unknown;

  const Table rows = ReadCSV(FindingsCSV(f));
  const Table expected = {
      {"rank", "fingerprint", "key", "title", "category", "severity", "status", "waiver",
       "waiver_reason", "tools", "pages_affected", "pages_audited", "savings_ms", "savings_bytes",
       "items"},
      {"1", "a1b2c3d4e5f60718", "lighthouse:unused-javascript",
       "Reduce unused JavaScript, \"really\"", "performance", "serious", "new", "", "",
       "lighthouse", "12", "12", "1234", "348161",
       "https://site.example/a.js (12 pages); https://site.example/b.js (12 pages); c (12 "
       "pages); d (12 pages); e (12 pages); and 2 more"},
      {"2", "0123456789abcdef", "test:Problem 2", "'=cmd|' /C calc'!A0", "accessibility", "serious",
       "persisting", "waived", "'-legacy page, see @ops", "lighthouse axe pa11y", "2", "12", "", "",
       ""},
      {"3", "0123456789abcdef", "test:Problem 3", "Line one\r\nline two", "accessibility",
       "serious", "unknown", "expired", "old", "axe", "1", "12", "", "", ""},
  };
  EXPECT_EQ(rows, expected);
}

TEST(FindingsCSV, ARunOfTwoDevicesEndsEachRowWithTheGroupsDevices) {
  using config::Device;
  findings::Findings f = kwa::testing::MakeFindings(3, 12);
  f.Groups[0].Tools = {findings::Tool::Lighthouse};
  f.Groups[0].Devices = {Device::Mobile, Device::Desktop};
  f.Groups[1].Tools = {findings::Tool::Lighthouse, findings::Tool::Axe};
  f.Groups[1].Devices = {Device::Desktop};
  const std::string one = FindingsCSV(f);
  // One device: not a byte more than before devices were known.
  f.Devices = {Device::Mobile};
  EXPECT_EQ(FindingsCSV(f), one);
  EXPECT_EQ(ReadCSV(one)[0].size(), 15u);

  f.Devices = {Device::Mobile, Device::Desktop};
  const Table two = ReadCSV(FindingsCSV(f));
  ASSERT_EQ(two.size(), 4u);
  const Table before = ReadCSV(one);
  for (size_t i = 0; i < two.size(); ++i) {
    ASSERT_EQ(two[i].size(), 16u) << i;
    // Every other column where it was.
    EXPECT_EQ(std::vector<std::string>(two[i].begin(), two[i].end() - 1), before[i]) << i;
  }
  EXPECT_EQ(two[0].back(), "devices");
  EXPECT_EQ(two[1].back(), "mobile desktop");
  EXPECT_EQ(two[2].back(), "desktop");
  EXPECT_EQ(two[3].back(), "") << "axe alone: no device";
}

TEST(FindingsCSV, NoGroupsGiveTheHeaderAloneWrittenBesideTheReports) {
  kwa::testing::ScratchDir dir;
  SiteReport report;
  report.Cfg.ReportDir = dir.Path();
  ASSERT_TRUE(GenerateFindingsCSV(report));
  const std::string text = kwa::testing::Slurp(dir.Path() + "/findings.csv");
  EXPECT_EQ(text,
            "rank,fingerprint,key,title,category,severity,status,waiver,waiver_reason,tools,"
            "pages_affected,pages_audited,savings_ms,savings_bytes,items\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir.Path() + "/findings.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0044);

  report.Cfg.ReportDir = dir.Path() + "/missing";
  EXPECT_FALSE(GenerateFindingsCSV(report));
}

}  // namespace
}  // namespace kwa::report
