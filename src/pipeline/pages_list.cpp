#include "pipeline/pages_list.h"

#include "platform/console.h"
#include "platform/files.h"

namespace kwa::pipeline {
namespace {

/// Tabs and line breaks inside a value would break the columns; they become spaces.
std::string Cell(std::string s) {
  for (char& c : s) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

}  // namespace

void WritePagesList(const config::Config& cfg, const DiscoveryOutcome& pages) {
  std::string tsv = "url\tstatus\tindexability\twords\ttitle_length\n";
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

}  // namespace kwa::pipeline
