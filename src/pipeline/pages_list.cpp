#include "pipeline/pages_list.h"

#include <cctype>
#include <charconv>
#include <unordered_set>

#include "platform/console.h"
#include "platform/files.h"

namespace kwa::pipeline {
namespace {

/// Tabs and line breaks inside a value would break the columns; they become spaces.
constexpr std::string_view kHeader = "url\tstatus\tindexability\twords\ttitle_length";

std::string Cell(std::string s) {
  for (char& c : s) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

}  // namespace

void WritePagesList(const config::Config& cfg, const DiscoveryOutcome& pages) {
  std::string tsv = std::string(kHeader) + "\n";
  for (const auto& url : pages.urls) {
    discovery::SFCrawlerData m;
    if (auto it = pages.metrics.find(url); it != pages.metrics.end()) m = it->second;
    tsv += Cell(url) + "\t" + Cell(m.StatusCode) + "\t" + Cell(m.Indexability) + "\t" +
           Cell(m.WordCount) + "\t" + Cell(m.TitleLength) + "\n";
  }
  // What discovery found but left out follows the rows as comment lines, one per reason, so
  // the table itself stays the pages to audit.
  for (size_t i = 0; i < discovery::kLeftOutReasons; ++i) {
    const auto reason = static_cast<discovery::LeftOutReason>(i);
    if (int64_t n = pages.leftOut.Count(reason); n > 0) {
      tsv += "# left out: " + std::to_string(n) + " " +
             std::string(discovery::LeftOutText(reason)) + "\n";
    }
  }
  std::string path = platform::JoinPath({cfg.ReportDir, "pages.tsv"});
  if (auto written = platform::WriteFile(path, tsv); !written) {
    console::Warn("Could not write " + path + ": " + written.error().message);
    return;
  }
  std::string left;
  if (pages.leftOut.Total() > 0) {
    left = " (" + std::to_string(pages.leftOut.Total()) + " left out)";
  }
  console::Ok("Discovery only: " + std::to_string(pages.urls.size()) + " page(s) listed in " +
              path + left);
}

namespace {

/// "# left out: 3 excluded by --exclude" adds 3 to that reason; other comments say nothing.
void ReadLeftOut(std::string_view line, discovery::LeftOut& leftOut) {
  constexpr std::string_view kPrefix = "# left out: ";
  if (!line.starts_with(kPrefix)) return;
  line.remove_prefix(kPrefix.size());
  int64_t n = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), n);
  if (ec != std::errc() || n < 0 || end == line.data() + line.size() || *end != ' ') return;
  const std::string_view reason = line.substr(static_cast<size_t>(end - line.data()) + 1);
  for (size_t i = 0; i < discovery::kLeftOutReasons; ++i) {
    if (discovery::LeftOutText(static_cast<discovery::LeftOutReason>(i)) == reason) {
      leftOut.counts[i] += n;
    }
  }
}

}  // namespace

Result<DiscoveryOutcome> ReadPagesList(std::string_view tsv) {
  DiscoveryOutcome out;
  out.method = "pages";
  std::unordered_set<std::string_view> seen;
  bool header = false;
  size_t lineNo = 0;
  for (size_t pos = 0; pos < tsv.size();) {
    size_t end = tsv.find('\n', pos);
    if (end == std::string_view::npos) end = tsv.size();
    std::string_view line = tsv.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // saved on Windows
    if (!header) {
      if (line != kHeader) {
        return Fail("line 1 is not the header of a pages.tsv (" + std::string(kHeader) + ")");
      }
      header = true;
      continue;
    }
    if (line.empty()) continue;
    if (line.starts_with('#')) {
      ReadLeftOut(line, out.leftOut);
      continue;
    }
    std::vector<std::string_view> cells;
    for (size_t at = 0;;) {
      size_t tab = line.find('\t', at);
      cells.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    std::string url(cells[0]);
    if (SiteOf(url).empty()) {
      return Fail("line " + std::to_string(lineNo) + " does not start with an absolute address");
    }
    if (!seen.insert(cells[0]).second) continue;
    discovery::SFCrawlerData m;
    std::string* fields[] = {&m.StatusCode, &m.Indexability, &m.WordCount, &m.TitleLength};
    for (size_t c = 1; c < cells.size() && c <= 4; ++c) {
      if (!cells[c].empty()) *fields[c - 1] = std::string(cells[c]);
    }
    out.metrics[url] = std::move(m);
    out.urls.push_back(std::move(url));
  }
  if (!header) return Fail("the file is empty");
  if (out.urls.empty()) return Fail("the list holds no page");
  return out;
}

std::string SiteOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0) return "";
  for (size_t i = 0; i < scheme; ++i) {
    const char c = url[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) {
      return "";
    }
  }
  const size_t hostEnd = url.find_first_of("/?#", scheme + 3);
  std::string site = url.substr(0, hostEnd);
  if (site.size() == scheme + 3) return "";
  return site;
}

}  // namespace kwa::pipeline
