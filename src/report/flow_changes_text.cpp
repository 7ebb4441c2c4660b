#include "report/flow_changes_text.h"

#include "report/changes_markdown.h"
#include "report/markdown_escape.h"

namespace kwa::report {
namespace {

/// "step 2, timespan of steps 2–4 (click, change)", "step 4, snapshot after step 6".
std::string stepText(const compare::FlowStepChange& s) {
  return "step " + std::to_string(s.Index) + ", " + std::string(audit::FlowModeName(s.Mode)) +
         (s.Mode == audit::FlowMode::Snapshot ? " " : " of ") + s.RecorderSteps;
}

void stepLines(std::vector<FlowChangeLine>& out, const FlowChangeLine& base,
               const compare::FlowStepChange& s) {
  FlowChangeLine line = base;
  line.What += stepText(s);
  auto add = [&](std::string change, bool worse) {
    FlowChangeLine l = line;
    l.Change = std::move(change);
    l.Worse = worse;
    out.push_back(std::move(l));
  };
  switch (s.Outcome) {
    case compare::FlowStepOutcome::Compared:
      for (const auto& move : s.Scores) {
        if (move.Delta() == 0) continue;
        FlowChangeLine l = line;
        l.Move = move;
        out.push_back(std::move(l));
      }
      for (compare::Category c : s.Lost) {
        add(std::string("no longer measured: no ") + compare::CategoryName(c) + " score", true);
      }
      return;
    case compare::FlowStepOutcome::NoLongerMeasured:
      add("no longer measured: " + s.Why, true);
      return;
    case compare::FlowStepOutcome::RecordingChanged:
      add("the recording changed: not compared (" + s.Why + ")", false);
      return;
    case compare::FlowStepOutcome::NotMeasuredBefore:
      add("not measured in the baseline: not compared", false);
      return;
    case compare::FlowStepOutcome::NotMeasured:
      return;
  }
}

}  // namespace

const char* FlowChangeLine::Class() const {
  if (Move) {
    return Move->WithinNoise ? "noise" : Move->Delta() > 0 ? "up" : "down";
  }
  return Worse ? "down" : "";
}

std::vector<FlowChangeLine> FlowChangeLines(const compare::Comparison& c) {
  std::vector<FlowChangeLine> out;
  for (const auto& f : c.Flows) {
    FlowChangeLine base{.Flow = f.Title, .File = f.File};
    if (f.Presence != compare::FlowPresence::Compared) {
      base.Change =
          f.Presence == compare::FlowPresence::New ? "new, not compared" : "not run in this run";
      out.push_back(std::move(base));
      continue;
    }
    for (const auto& r : f.Runs) {
      FlowChangeLine device = base;
      device.What = DeviceLabel(c, r.Device);
      if (r.Presence != compare::FlowPresence::Compared) {
        device.What = config::DeviceName(r.Device);
        device.Change =
            r.Presence == compare::FlowPresence::New ? "new, not compared" : "not run in this run";
        out.push_back(std::move(device));
        continue;
      }
      for (const auto& s : r.Steps) stepLines(out, device, s);
    }
  }
  return out;
}

std::string FlowChangeText(const FlowChangeLine& line) {
  if (!line.Move) return line.Change;
  const compare::ScoreChange& s = *line.Move;
  std::string out = std::string(compare::CategoryName(s.Cat)) + " " +
                    compare::DeltaText(s.Delta()) + " (" + std::to_string(s.Before) + " → " +
                    std::to_string(s.After);
  if (s.WithinNoise) out += ", within noise";
  return out + ")";
}

std::string FlowChangesMarkdown(const compare::Comparison& c) {
  std::string lines;
  for (const auto& line : FlowChangeLines(c)) {
    lines += "- " + md::Text(line.Flow, md::Place::Line) + " (" +
             md::Code(line.File, md::Place::Line) + "): ";
    if (!line.What.empty()) lines += md::Text(line.What, md::Place::Line) + ": ";
    lines += md::Text(FlowChangeText(line), md::Place::Line) + "\n";
  }
  if (lines.empty()) return "";
  return "### Flows\n\n" + lines + "\n";
}

}  // namespace kwa::report
