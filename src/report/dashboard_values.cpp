#include "report/dashboard_values.h"

#include "report/changes_markdown.h"
#include "report/device_values.h"
#include "report/flow_changes_text.h"
#include "report/page_funcs.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

using tpl::List;
using tpl::Record;
using tpl::Value;

/// The template names of the four categories, in category order.
constexpr const char* kShort[4] = {"Perf", "SEO", "Acc", "BP"};

std::string Move(const compare::ScoreChange& s) {
  std::string out = std::string(compare::CategoryName(s.Cat)) + " " +
                    compare::DeltaText(s.Delta()) + " (" + std::to_string(s.Before) + " → " +
                    std::to_string(s.After);
  if (s.WithinNoise) out += ", within noise";
  return out + ")";
}

/// "failing check uses-long-cache-ttl: Serve static assets …", "axe image-alt", "pa11y X";
/// a failing check is a device's, and with several devices `label` names it ("desktop: ").
List findingTexts(const compare::PageChange& p, bool added, const std::string& label = "") {
  List out;
  for (const auto& a : added ? p.NewChecks : p.FixedChecks) {
    out.emplace_back(label + "failing check " + a.ID + (a.Title.empty() ? "" : ": " + a.Title));
  }
  for (const auto& id : added ? p.NewAxe : p.FixedAxe) out.emplace_back("axe " + id);
  for (const auto& code : added ? p.NewPa11y : p.FixedPa11y) out.emplace_back("pa11y " + code);
  return out;
}

}  // namespace

Value DeltaValue(const compare::ScoreChange& s) {
  const int64_t d = s.Delta();
  std::string title = std::string(compare::CategoryName(s.Cat)) + " was " +
                      std::to_string(s.Before) + " in the baseline run";
  if (s.WithinNoise) title += "; the change is within noise";
  return Record()
      .Set("Text", compare::DeltaText(d))
      .Set("Class", s.WithinNoise ? "noise"
                    : d > 0       ? "up"
                    : d < 0       ? "down"
                                  : "same")
      .Set("Title", title);
}

Value AverageCards(const Averages& avg, const compare::Comparison* changes) {
  const int64_t values[4] = {avg.Performance, avg.SEO, avg.Accessibility, avg.BestPractices};
  List cards;
  for (compare::Category c : compare::kCategories) {
    const int i = static_cast<int>(c);
    Value delta;
    if (changes != nullptr) {
      for (const auto& s : changes->Averages) {
        if (s.Cat == c) delta = DeltaValue(s);
      }
    }
    cards.emplace_back(Record()
                           .Set("Name", compare::CategoryName(c))
                           .Set("Key", kShort[i])
                           .Set("Text", IntScoreText(values[i]))
                           .Set("Class", PdfClass(values[i]))
                           .Set("Delta", std::move(delta)));
  }
  return cards;
}

Value DashboardPages(const std::vector<audit::AuditResult>& pages,
                     const compare::Comparison* changes,
                     const std::vector<config::Device>& devices) {
  List out;
  out.reserve(pages.size());
  int64_t index = 0;
  for (const auto& r : pages) {
    Value base = ResultValue(r);
    Record rec = *base.get<Record>();
    const audit::LighthouseRun& lh = r.Lighthouse;
    const audit::Score* scores[4] = {&lh.Performance, &lh.SEO, &lh.Accessibility,
                                     &lh.BestPractices};
    Record sort, band, delta;
    const compare::PageChange* page = changes ? changes->FindPage(r.URL) : nullptr;
    for (compare::Category c : compare::kCategories) {
      const int i = static_cast<int>(c);
      sort.Set(kShort[i], audit::ShownScore(*scores[i]).value_or(-1));
      band.Set(kShort[i], HtmlClass(*scores[i]));
      const compare::ScoreChange* s = page ? page->Find(c) : nullptr;
      delta.Set(kShort[i], s ? DeltaValue(*s) : Value());
    }
    Record pageChanges;
    if (page != nullptr) {
      List moves;
      for (const auto& s : page->Scores) {
        if (s.Delta() != 0) moves.emplace_back(Move(s));
      }
      pageChanges.Set("Moves", std::move(moves))
          .Set("New", findingTexts(*page, true))
          .Set("Fixed", findingTexts(*page, false));
    }
    if (devices.size() > 1) {
      rec.Set("Devs", DeviceRunsValue(r, devices))
          .Set("Cats", DeviceScoreCells(r, devices, delta))
          .Set("Bands", DeviceBands(r, devices));
    }
    rec.Set("Index", index++)
        .Set("Sort", std::move(sort))
        .Set("Band", std::move(band))
        .Set("Delta", std::move(delta))
        .Set("Compared", changes != nullptr)
        .Set("IsNew", changes != nullptr && page == nullptr)
        .Set("Changes", std::move(pageChanges));
    out.emplace_back(std::move(rec));
  }
  return out;
}

Value ChangesValue(const compare::Comparison& c) {
  List averages;
  for (const compare::DeviceChanges* device : c.Devices()) {
    const std::string label = DeviceLabel(c, device->Device);
    for (const auto& s : device->Averages) {
      averages.emplace_back(Record()
                                .Set("Name", label + compare::CategoryName(s.Cat))
                                .Set("Before", s.Before)
                                .Set("After", s.After)
                                .Set("Delta", DeltaValue(s)));
    }
  }
  List up, down, added, fixed;
  for (const compare::DeviceChanges* device : c.Devices()) {
    const std::string label = DeviceLabel(c, device->Device);
    for (const auto& p : device->Pages) {
      std::string ups, downs;
      for (const auto& s : p.Scores) {
        if (s.Delta() == 0) continue;
        std::string& to = s.Delta() > 0 ? ups : downs;
        to += (to.empty() ? label : ", ") + Move(s);
      }
      if (!ups.empty()) up.emplace_back(Record().Set("URL", p.URL).Set("Moves", ups));
      if (!downs.empty()) down.emplace_back(Record().Set("URL", p.URL).Set("Moves", downs));
      for (auto& t : findingTexts(p, true, label)) {
        added.emplace_back(Record().Set("Where", p.URL).Set("What", std::move(t)));
      }
      for (auto& t : findingTexts(p, false, label)) {
        fixed.emplace_back(Record().Set("Where", p.URL).Set("What", std::move(t)));
      }
    }
  }
  for (const auto& a : c.NewAlerts) {
    added.emplace_back(
        Record().Set("Where", "site").Set("What", "ZAP alert [" + a.Risk + "] " + a.Name));
  }
  for (const auto& a : c.FixedAlerts) {
    fixed.emplace_back(
        Record().Set("Where", "site").Set("What", "ZAP alert [" + a.Risk + "] " + a.Name));
  }
  List newPages, gonePages, site, unmeasured;
  for (const compare::DeviceChanges* device : c.Devices()) {
    const std::string label = DeviceLabel(c, device->Device);
    for (const auto& u : device->NoLongerMeasured) {
      unmeasured.emplace_back(Record().Set("URL", u.URL).Set("Why", label + u.Why));
    }
  }
  List flows;
  for (const auto& line : FlowChangeLines(c)) {
    flows.emplace_back(Record()
                           .Set("Flow", line.Flow)
                           .Set("File", line.File)
                           .Set("What", line.What)
                           .Set("Change", FlowChangeText(line))
                           .Set("Class", line.Class()));
  }
  for (const auto& u : c.NewPages) newPages.emplace_back(u);
  for (const auto& u : c.GonePages) gonePages.emplace_back(u);
  if (c.GradeBefore)
    site.emplace_back("Observatory grade: " + *c.GradeBefore + " → " + *c.GradeAfter);
  if (c.BrokenBefore) {
    site.emplace_back("Broken links: " + std::to_string(*c.BrokenBefore) + " → " +
                      std::to_string(*c.BrokenAfter));
  }
  return Record()
      .Set("Date", compare::ShortDate(c.BaselineDate))
      .Set("Folder", c.BaselineFolder)
      .Set("FromHistory", c.BaselineFromHistory)
      .Set("Empty", c.Empty())
      .Set("Averages", std::move(averages))
      .Set("AveragesNote", ChangesNote(c))
      .Set("Unmeasured", std::move(unmeasured))
      .Set("Flows", std::move(flows))
      .Set("Up", std::move(up))
      .Set("Down", std::move(down))
      .Set("New", std::move(added))
      .Set("Fixed", std::move(fixed))
      .Set("NewPages", std::move(newPages))
      .Set("GonePages", std::move(gonePages))
      .Set("Site", std::move(site));
}

Value ChangeRows(const compare::Comparison& c) {
  List rows;
  auto row = [&rows](const std::string& where, std::string what, std::string change,
                     const char* cls) {
    rows.emplace_back(Record()
                          .Set("Where", where)
                          .Set("What", std::move(what))
                          .Set("Change", std::move(change))
                          .Set("Class", cls));
  };
  auto move = [&row](const std::string& where, const std::string& label,
                     const compare::ScoreChange& s) {
    std::string text = std::to_string(s.Before) + " → " + std::to_string(s.After) + "  " +
                       compare::DeltaText(s.Delta());
    if (s.WithinNoise) text += " (within noise)";
    row(where, label + compare::CategoryName(s.Cat), std::move(text),
        s.WithinNoise   ? "noise"
        : s.Delta() > 0 ? "up"
                        : "down");
  };
  const auto devices = c.Devices();
  for (const compare::DeviceChanges* device : devices) {
    if (device->NewDevice) {
      row(config::DeviceName(device->Device), "device", "new in this run, not compared", "");
    }
  }
  for (const compare::DeviceChanges* device : devices) {
    for (const auto& s : device->Averages) {
      if (s.Delta() != 0) move("Average", DeviceLabel(c, device->Device), s);
    }
  }
  for (const compare::DeviceChanges* device : devices) {
    for (const auto& p : device->Pages) {
      for (const auto& s : p.Scores) {
        if (s.Delta() != 0) move(p.URL, DeviceLabel(c, device->Device), s);
      }
    }
  }
  for (const compare::DeviceChanges* device : devices) {
    const std::string label = DeviceLabel(c, device->Device);
    for (const auto& p : device->Pages) {
      for (auto& t : findingTexts(p, true, label)) row(p.URL, *t.get<std::string>(), "new", "down");
      for (auto& t : findingTexts(p, false, label))
        row(p.URL, *t.get<std::string>(), "fixed", "up");
    }
  }
  for (const auto& a : c.NewAlerts)
    row("site", "ZAP alert [" + a.Risk + "] " + a.Name, "new", "down");
  for (const auto& a : c.FixedAlerts) {
    row("site", "ZAP alert [" + a.Risk + "] " + a.Name, "fixed", "up");
  }
  for (const compare::DeviceChanges* device : devices) {
    const std::string label = DeviceLabel(c, device->Device);
    for (const auto& u : device->NoLongerMeasured)
      row(u.URL, label + "scores", "no longer measured: " + u.Why, "down");
  }
  for (const auto& line : FlowChangeLines(c)) {
    std::string what = "flow " + line.Flow;
    if (!line.What.empty()) what += ": " + line.What;
    std::string change = line.Change;
    if (line.Move) {
      const compare::ScoreChange& s = *line.Move;
      what += std::string(line.What.empty() ? ": " : ", ") + compare::CategoryName(s.Cat);
      change = std::to_string(s.Before) + " → " + std::to_string(s.After) + "  " +
               compare::DeltaText(s.Delta()) + (s.WithinNoise ? " (within noise)" : "");
    }
    row(line.File, std::move(what), std::move(change), line.Class());
  }
  for (const auto& u : c.NewPages) row(u, "page", "new", "");
  for (const auto& u : c.GonePages) row(u, "page", "gone", "");
  if (c.GradeBefore) row("site", "Observatory grade", *c.GradeBefore + " → " + *c.GradeAfter, "");
  if (c.BrokenBefore) {
    row("site", "Broken links",
        std::to_string(*c.BrokenBefore) + " → " + std::to_string(*c.BrokenAfter),
        *c.BrokenAfter > *c.BrokenBefore ? "down" : "up");
  }
  return rows;
}

Value ChangesPdfValue(const compare::Comparison& c) {
  return Record()
      .Set("Date", compare::ShortDate(c.BaselineDate))
      .Set("Folder", c.BaselineFolder)
      .Set("FromHistory", c.BaselineFromHistory)
      .Set("AveragesNote", ChangesNote(c))
      .Set("Rows", ChangeRows(c));
}

}  // namespace kwa::report
