#include "report/changes_markdown.h"

#include "report/flow_changes_text.h"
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

bool anyAverages(const compare::Comparison& c) {
  for (const compare::DeviceChanges* device : c.Devices()) {
    if (!device->Averages.empty()) return true;
  }
  return false;
}

void averages(std::string& d, const compare::Comparison& c) {
  if (!anyAverages(c)) return;
  d += "_" + AveragesNote(c) + "_\n\n";
  const bool several = c.Devices().size() > 1;
  // With several devices a column says which device a row is of; with one the table is as
  // it has always been.
  d += several ? "| Average | Device | Before | Now | Change |\n"
               : "| Average | Before | Now | Change |\n";
  d += several ? "|---------|--------|:------:|:---:|:------:|\n"
               : "|---------|:------:|:---:|:------:|\n";
  for (const compare::DeviceChanges* device : c.Devices()) {
    for (const auto& s : device->Averages) {
      d += std::string("| ") + compare::CategoryName(s.Cat) + " | ";
      if (several) d += std::string(config::DeviceName(device->Device)) + " | ";
      d += std::to_string(s.Before) + " | " + ScoreDot(s.After) + " " + std::to_string(s.After) +
           " | " + compare::DeltaText(s.Delta()) + (s.WithinNoise ? " (within noise)" : "") +
           " |\n";
    }
  }
  d += "\n";
}

/// The scores that moved, one line per page and device: up first when `up`, else down.
void scores(std::string& d, const compare::Comparison& c, bool up) {
  std::string lines;
  for (const compare::DeviceChanges* device : c.Devices()) {
    const std::string label = DeviceLabel(c, device->Device);
    for (const auto& p : device->Pages) {
      std::string moves;
      for (const auto& s : p.Scores) {
        if (up ? s.Delta() <= 0 : s.Delta() >= 0) continue;
        moves +=
            (moves.empty() ? "" : ", ") + std::string(compare::CategoryName(s.Cat)) + " " + Move(s);
      }
      if (!moves.empty()) lines += "- " + lineCode(p.URL) + ": " + label + moves + "\n";
    }
  }
  if (lines.empty()) return;
  d += up ? "### Scores up\n\n" : "### Scores down\n\n";
  d += lines + "\n";
}

/// New findings when `added`, else fixed ones: one list item per page and kind (failing checks
/// per device too; axe and pa11y, which run once a page, are on the first device's pages).
void findings(std::string& d, const compare::Comparison& c, bool added) {
  std::string lines;
  for (const compare::DeviceChanges* device : c.Devices()) {
    const std::string label = DeviceLabel(c, device->Device);
    for (const auto& p : device->Pages) {
      const auto& checks = added ? p.NewChecks : p.FixedChecks;
      const auto& axe = added ? p.NewAxe : p.FixedAxe;
      const auto& pa11y = added ? p.NewPa11y : p.FixedPa11y;
      for (const auto& a : checks) {
        lines += "- " + lineCode(p.URL) + ": " + label + "failing check " + lineCode(a.ID) + " " +
                 lineText(a.Title) + "\n";
      }
      for (const auto& id : axe) lines += "- " + lineCode(p.URL) + ": axe " + lineCode(id) + "\n";
      for (const auto& code : pa11y) {
        lines += "- " + lineCode(p.URL) + ": pa11y " + lineCode(code) + "\n";
      }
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
  std::string lines;
  for (const compare::DeviceChanges* device : c.Devices()) {
    const std::string label = DeviceLabel(c, device->Device);
    for (const auto& u : device->NoLongerMeasured) {
      lines += "- " + lineCode(u.URL) + ": " + label + lineText(u.Why) + "\n";
    }
  }
  if (lines.empty()) return;
  d += "### No longer measured\n\n" + lines + "\n";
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
  for (const auto& note : NewDeviceNotes(c)) d += "_" + lineText(note) + "_\n\n";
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
  d += FlowChangesMarkdown(c);
  pages(d, c);
  site(d, c);
  return d;
}

std::string NoComparableRunMarkdown() {
  return std::string("## Changes\n\n_") + kNoComparableRun + "_\n\n";
}

std::string AveragesNote(const compare::Comparison& c) {
  if (c.OtherDevices.empty()) {
    return "Averages over the " + std::to_string(c.MeasuredInBoth) +
           " page(s) measured in both runs.";
  }
  std::string counts;
  for (const compare::DeviceChanges* device : c.Devices()) {
    if (device->NewDevice) continue;
    counts += (counts.empty() ? "" : ", ") + std::to_string(device->MeasuredInBoth) + " on " +
              config::DeviceName(device->Device);
  }
  return "Averages over the page(s) measured in both runs: " + counts + ".";
}

std::string DeviceLabel(const compare::Comparison& c, config::Device d) {
  if (c.OtherDevices.empty()) return "";
  return std::string(config::DeviceName(d)) + ": ";
}

std::vector<std::string> NewDeviceNotes(const compare::Comparison& c) {
  std::vector<std::string> out;
  for (const compare::DeviceChanges* device : c.Devices()) {
    if (device->NewDevice) {
      out.push_back(std::string(config::DeviceName(device->Device)) +
                    ": new in this run, not compared.");
    }
  }
  return out;
}

std::string ChangesNote(const compare::Comparison& c) {
  std::string out;
  for (const auto& note : NewDeviceNotes(c)) out += (out.empty() ? "" : " ") + note;
  if (anyAverages(c)) out += (out.empty() ? "" : " ") + AveragesNote(c);
  return out;
}

}  // namespace kwa::report
