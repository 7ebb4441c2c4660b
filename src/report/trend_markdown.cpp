#include "report/trend_markdown.h"

#include <algorithm>

#include "compare/comparison.h"
#include "report/display.h"
#include "report/markdown_escape.h"

namespace kwa::report {

std::string TrendMarkdown(const Trend& trend) {
  if (!trend.Drawn()) return "";
  const size_t n = std::min(trend.Runs.size(), kTrendRunsInSummary);
  const size_t first = trend.Runs.size() - n;

  std::string out = "## Trend\n\n";
  out += "Category averages of the last " + std::to_string(n) + " runs, oldest first: ";
  for (size_t i = first; i < trend.Runs.size(); ++i) {
    out += (i > first ? " → " : "") + md::Code(trend.Runs[i].Name, md::Place::Line);
  }
  out += " (this run).\n\n";
  for (size_t c = 0; c < 4; ++c) {
    out += "- ";
    out += compare::CategoryName(compare::kCategories[c]);
    out += ": ";
    for (size_t i = first; i < trend.Runs.size(); ++i) {
      out += (i > first ? " → " : "") + IntScoreText(trend.Runs[i].Averages[c].value_or(-1));
    }
    out += "\n";
  }
  out += "\n";
  if (!trend.Source.empty()) {
    out += "_Read from the history in " + md::Code(trend.Source, md::Place::Line) + "._\n\n";
  }
  return out;
}

}  // namespace kwa::report
