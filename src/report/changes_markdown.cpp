#include "report/changes_markdown.h"

#include "report/markdown_escape.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

using md::Place;

std::string lineCode(std::string_view s) {
  return md::Code(s, Place::Line);
}
std::string lineText(std::string_view s) {
  return md::Text(s, Place::Line);
}

/// "▼ 7 (80 → 73)", with ", within noise" when the move is not a real one.
std::string Move(const compare::ScoreChange& s) {
  std::string out = compare::DeltaText(s.Delta()) + " (" + std::to_string(s.Before) + " → " +
                    std::to_string(s.After);
  if (s.WithinNoise) out += ", within noise";
  return out + ")";
}

void averages(std::string& d, const compare::Comparison& c) {
  if (c.Averages.empty()) return;
  d += "_" + AveragesNote(c) + "_\n\n";
  d += "| Average | Before | Now | Change |\n";
  d += "|---------|:------:|:---:|:------:|\n";
  for (const auto& s : c.Averages) {
    d += std::string("| ") + compare::CategoryName(s.Cat) + " | " + std::to_string(s.Before) +
         " | " + ScoreDot(s.After) + " " + std::to_string(s.After) + " | " +
         compare::DeltaText(s.Delta()) + (s.WithinNoise ? " (within noise)" : "") + " |\n";
  }
  d += "\n";
}

/// The scores that moved, one line per page: up first when `up`, else down.
void scores(std::string& d, const compare::Comparison& c, bool up) {
  std::string lines;
  for (const auto& p : c.Pages) {
    std::string moves;
    for (const auto& s : p.Scores) {
      if (up ? s.Delta() <= 0 : s.Delta() >= 0) continue;
      moves +=
          (moves.empty() ? "" : ", ") + std::string(compare::CategoryName(s.Cat)) + " " + Move(s);
    }
    if (!moves.empty()) lines += "- " + lineCode(p.URL) + ": " + moves + "\n";
  }
  if (lines.empty()) return;
  d += up ? "### Scores up\n\n" : "### Scores down\n\n";
  d += lines + "\n";
}

/// New findings when `added`, else fixed ones: one list item per page and kind.
void findings(std::string& d, const compare::Comparison& c, bool added) {
  std::string lines;
  for (const auto& p : c.Pages) {
    const auto& checks = added ? p.NewChecks : p.FixedChecks;
    const auto& axe = added ? p.NewAxe : p.FixedAxe;
    const auto& pa11y = added ? p.NewPa11y : p.FixedPa11y;
    for (const auto& a : checks) {
      lines += "- " + lineCode(p.URL) + ": failing check " + lineCode(a.ID) + " " +
               lineText(a.Title) + "\n";
    }
    for (const auto& id : axe) lines += "- " + lineCode(p.URL) + ": axe " + lineCode(id) + "\n";
    for (const auto& code : pa11y) {
      lines += "- " + lineCode(p.URL) + ": pa11y " + lineCode(code) + "\n";
    }
  }
  for (const auto& a : added ? c.NewAlerts : c.FixedAlerts) {
    lines += "- site: ZAP alert [" + lineText(a.Risk) + "] " + lineText(a.Name) + "\n";
  }
  if (lines.empty()) return;
  d += added ? "### New findings\n\n" : "### Fixed findings\n\n";
  d += lines + "\n";
}

void pages(std::string& d, const compare::Comparison& c) {
  if (c.NewPages.empty() && c.GonePages.empty()) return;
  d += "### Pages\n\n";
  for (const auto& u : c.NewPages) d += "- New: " + lineCode(u) + "\n";
  for (const auto& u : c.GonePages) d += "- Gone: " + lineCode(u) + "\n";
  d += "\n";
}

void noLonger(std::string& d, const compare::Comparison& c) {
  if (c.NoLongerMeasured.empty()) return;
  d += "### No longer measured\n\n";
  for (const auto& u : c.NoLongerMeasured) {
    d += "- " + lineCode(u.URL) + ": " + lineText(u.Why) + "\n";
  }
  d += "\n";
}

void site(std::string& d, const compare::Comparison& c) {
  if (!c.GradeBefore && !c.BrokenBefore) return;
  d += "### Site\n\n";
  if (c.GradeBefore) {
    d +=
        "- Observatory grade: " + lineText(*c.GradeBefore) + " → " + lineText(*c.GradeAfter) + "\n";
  }
  if (c.BrokenBefore) {
    d += "- Broken links: " + std::to_string(*c.BrokenBefore) + " → " +
         std::to_string(*c.BrokenAfter) + " (" +
         compare::DeltaText(*c.BrokenAfter - *c.BrokenBefore) + ")\n";
  }
  d += "\n";
}

}  // namespace

std::string ChangesMarkdown(const compare::Comparison& c) {
  std::string d = "## Changes since " + lineText(compare::ShortDate(c.BaselineDate)) + "\n\n";
  d += "_Compared with the run in " + lineCode(c.BaselineFolder) +
       (c.BaselineFromHistory.empty()
            ? std::string()
            : ", read from the history in " + lineCode(c.BaselineFromHistory)) +
       "._\n\n";
  averages(d, c);
  if (c.Empty()) {
    d += "_Nothing changed since that run._\n\n";
    return d;
  }
  scores(d, c, true);
  scores(d, c, false);
  findings(d, c, true);
  findings(d, c, false);
  noLonger(d, c);
  pages(d, c);
  site(d, c);
  return d;
}

std::string NoComparableRunMarkdown() {
  return std::string("## Changes\n\n_") + kNoComparableRun + "_\n\n";
}

std::string AveragesNote(const compare::Comparison& c) {
  return "Averages over the " + std::to_string(c.MeasuredInBoth) +
         " page(s) measured in both runs.";
}

}  // namespace kwa::report
