#include "pipeline/pages_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <unordered_set>

#include "discovery/url.h"
#include "platform/text.h"

#include "platform/console.h"
#include "platform/files.h"
#include "report/display.h"

namespace kwa::pipeline {
namespace {

/// Tabs and line breaks inside a value would break the columns; they become spaces.
constexpr std::string_view kHeader = "url\tstatus\tindexability\twords\ttitle_length";

std::string tsvCell(std::string s) {
  for (char& c : s) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

}  // namespace

void WritePagesList(const config::Config& cfg, const DiscoveryOutcome& pages) {
  std::string tsv = std::string(kHeader) + "\n";
  for (const auto& url : pages.URLs) {
    discovery::SFCrawlerData m;
    if (auto it = pages.Metrics.find(url); it != pages.Metrics.end()) m = it->second;
    tsv += tsvCell(url) + "\t" + tsvCell(report::FactText(m.StatusCode)) + "\t" +
           tsvCell(report::FactText(m.Indexability)) + "\t" +
           tsvCell(report::FactText(m.WordCount)) + "\t" +
           tsvCell(report::FactText(m.TitleLength)) + "\n";
  }
  // What discovery found but left out follows the rows as comment lines, one per reason, so
  // the table itself stays the pages to audit.
  for (size_t i = 0; i < discovery::kLeftOutReasons; ++i) {
    const auto reason = static_cast<discovery::LeftOutReason>(i);
    if (int64_t n = pages.LeftOut.Count(reason); n > 0) {
      tsv += "# left out: " + std::to_string(n) + " " +
             std::string(discovery::LeftOutText(reason)) + "\n";
    }
  }
  std::string path = platform::JoinPath({cfg.ReportDir, "pages.tsv"});
  if (auto written = platform::WriteFile(path, tsv); !written) {
    console::Warn("Could not write " + path + ": " + written.error().Message);
    return;
  }
  std::string left;
  if (pages.LeftOut.Total() > 0) {
    left = " (" + std::to_string(pages.LeftOut.Total()) + " left out)";
  }
  console::Ok("Discovery only: " + std::to_string(pages.URLs.size()) + " page(s) listed in " +
              path + left);
}

namespace {

/// "# left out: 3 excluded by --exclude" adds 3 to that reason; other comments say nothing.
void readLeftOut(std::string_view line, discovery::LeftOut& leftOut) {
  constexpr std::string_view kPrefix = "# left out: ";
  if (!line.starts_with(kPrefix)) return;
  line.remove_prefix(kPrefix.size());
  int64_t n = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), n);
  // A count beyond the 64-bit range is taken as the largest one rather than dropped.
  if (ec == std::errc::result_out_of_range && line.front() != '-') {
    n = std::numeric_limits<int64_t>::max();
  } else if (ec != std::errc() || n < 0) {
    return;
  }
  if (end == line.data() + line.size() || *end != ' ') return;
  const std::string_view reason = line.substr(static_cast<size_t>(end - line.data()) + 1);
  for (size_t i = 0; i < discovery::kLeftOutReasons; ++i) {
    const auto r = static_cast<discovery::LeftOutReason>(i);
    if (discovery::LeftOutText(r) == reason) leftOut.AddMany(r, n);
  }
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

/// The line without white space at its ends.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  return line;
}

/// The address of a list line ready to audit, or why it is refused. It is percent-encoded as a
/// browser reads it (bytes above 0x7F, spaces and the like), so a byte that is not UTF-8
/// reaches no tool or report raw; only http and https are audited.
Result<std::string> pageAddress(std::string_view cell, size_t lineNo) {
  const std::string line = "line " + std::to_string(lineNo);
  std::string url = discovery::EncodeReference(cell);
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return Fail(line + " holds a control character");
  }
  const std::string scheme = platform::AsciiLower(url.substr(0, url.find("://")));
  if ((scheme != "http" && scheme != "https") || SiteOf(url).empty()) {
    return Fail(line + " is not an http or https address (only those are audited)");
  }
  return url;
}

}  // namespace

Result<DiscoveryOutcome> ReadPagesList(std::string_view text) {
  DiscoveryOutcome out;
  out.Method = "pages";
  // Each page once, however it is spelt: "http://h" and "http://h/" are one page.
  std::unordered_set<std::string> seen;
  // A table from --discover-only starts with its header; any other text is a plain list, one
  // address a line.
  enum class Form { Unknown, Table, List } form = Form::Unknown;
  // A list saved by a Windows editor may start with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t lineNo = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // saved on Windows
    if (form == Form::Unknown && lineNo == 1 && line == kHeader) {
      form = Form::Table;
      continue;
    }
    if (trimmed(line).empty()) continue;
    if (trimmed(line).starts_with('#')) {
      readLeftOut(line, out.LeftOut);
      continue;
    }
    if (form == Form::Unknown) form = Form::List;
    std::vector<std::string_view> cells;
    if (form == Form::Table) {
      for (size_t at = 0;;) {
        size_t tab = line.find('\t', at);
        cells.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
      }
    } else {
      // Whatever follows a tab is not part of the address (a table row without its header).
      cells.push_back(trimmed(line.substr(0, line.find('\t'))));
    }
    auto url = pageAddress(cells[0], lineNo);
    if (!url) return std::unexpected(url.error());
    if (!seen.insert(discovery::AddressKey(*url)).second) continue;
    discovery::SFCrawlerData m;
    // The cells are kept as they came, beside the values read from them.
    discovery::WholeFact* wholes[] = {&m.StatusCode, nullptr, &m.WordCount, &m.TitleLength};
    for (size_t c = 1; c < cells.size() && c <= 4; ++c) {
      if (cells[c].empty()) continue;
      if (wholes[c - 1] != nullptr) {
        *wholes[c - 1] = discovery::WholeFactFromText(cells[c]);
      } else {
        m.Indexability = discovery::IndexFactFromText(cells[c]);
      }
    }
    out.Metrics[*url] = std::move(m);
    out.URLs.push_back(std::move(*url));
  }
  if (out.URLs.empty()) return Fail(lineNo == 0 ? "the file is empty" : "the list holds no page");
  return out;
}

void EncodeAddresses(DiscoveryOutcome& pages) {
  if (pages.Encoded) return;
  // Most lists need nothing: they are looked through once without building any text.
  const auto first = std::find_if(pages.URLs.begin(), pages.URLs.end(), [](const std::string& url) {
    return discovery::NeedsEncoding(url);
  });
  if (first == pages.URLs.end()) return;
  std::vector<std::string> urls;
  urls.reserve(pages.URLs.size());
  std::unordered_set<std::string> seen;
  seen.reserve(pages.URLs.size());
  for (auto& url : pages.URLs) {
    if (discovery::NeedsEncoding(url)) {
      std::string encoded = discovery::EncodeReference(url);
      if (auto m = pages.Metrics.find(url); m != pages.Metrics.end()) {
        pages.Metrics.try_emplace(encoded, m->second);
        pages.Metrics.erase(m);
      }
      url = std::move(encoded);
    }
    if (seen.insert(url).second) urls.push_back(std::move(url));
  }
  pages.URLs = std::move(urls);
}

void FilterPagesList(DiscoveryOutcome& pages, discovery::PageGate& gate) {
  std::vector<std::string> kept = gate.Keep(pages.URLs);
  if (kept.size() == pages.URLs.size()) return;
  std::unordered_set<std::string> keep(kept.begin(), kept.end());
  for (const auto& url : pages.URLs) {
    if (!keep.contains(url)) pages.Metrics.erase(url);
  }
  pages.URLs = std::move(kept);
  const discovery::LeftOut& now = gate.LeftOutCounts();
  for (size_t i = 0; i < discovery::kLeftOutReasons; ++i) {
    const auto r = static_cast<discovery::LeftOutReason>(i);
    pages.LeftOut.AddMany(r, now.Count(r));
  }
  console::Info("Left out " + std::to_string(now.Total()) + " page(s) of the list: " + now.Text());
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
