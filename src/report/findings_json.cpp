#include "report/findings_json.h"

#include <optional>
#include <string>
#include <vector>

namespace kwa::report {
namespace {

using platform::JsonWriter;

void orNull(JsonWriter& w, const std::optional<double>& v) {
  v ? w.Double(*v) : w.Null();
}

void texts(JsonWriter& w, const std::vector<std::string>& list) {
  w.BeginArray();
  for (const auto& t : list) w.String(t);
  w.EndArray();
}

void tools(JsonWriter& w, const std::vector<findings::Tool>& list) {
  w.BeginArray();
  for (findings::Tool t : list) w.String(findings::ToolKey(t));
  w.EndArray();
}

void devices(JsonWriter& w, const std::vector<config::Device>& list) {
  w.BeginArray();
  for (config::Device d : list) w.String(config::DeviceName(d));
  w.EndArray();
}

void savings(JsonWriter& w, const std::optional<double>& ms, const std::optional<double>& bytes) {
  w.BeginObject();
  orNull(w.Key("ms"), ms);
  orNull(w.Key("bytes"), bytes);
  w.EndObject();
}

/// The names a group and a gone group share: what the baseline reader reads back.
void names(JsonWriter& w, const std::string& fingerprint, const std::string& key,
           const std::string& title, findings::Area category, findings::Severity level) {
  w.Key("fingerprint").String(fingerprint);
  w.Key("key").String(key);
  w.Key("title").String(title);
  w.Key("category").String(findings::AreaKey(category));
  w.Key("severity").String(findings::SeverityName(level));
}

void group(JsonWriter& w, const findings::Group& g) {
  w.BeginObject();
  names(w, g.Fingerprint, g.Key, g.Title, g.Category, g.Level);
  w.Key("status").String(findings::StatusName(g.State));
  tools(w.Key("tools"), g.Tools);
  devices(w.Key("devices"), g.Devices);
  texts(w.Key("pages"), g.Pages);
  w.Key("items").BeginArray();
  for (const auto& item : g.Items) {
    w.BeginObject().Key("target").String(item.Target).Key("pages").Int(item.Pages).EndObject();
  }
  w.EndArray();
  savings(w.Key("savings"), g.SavingsMs, g.SavingsBytes);
  w.Key("rank").Double(g.Rank);
  w.Key("waiver");
  if (g.Waiver) {
    w.BeginObject()
        .Key("entry")
        .Int(static_cast<int64_t>(g.Waiver->Entry))
        .Key("reason")
        .String(g.Waiver->Reason)
        .Key("expires")
        .String(g.Waiver->Expires)
        .Key("expired")
        .Bool(g.Waiver->Expired)
        .EndObject();
  } else {
    w.Null();
  }
  w.Key("members").BeginArray();
  for (const auto& m : g.Members) {
    w.BeginObject();
    w.Key("tool").String(findings::ToolKey(m.Source));
    w.Key("rule").String(m.Rule);
    if (m.Device) w.Key("device").String(config::DeviceName(*m.Device));
    // The page by its address, which a reader of one member alone can use.
    w.Key("page");
    m.Page < g.Pages.size() ? w.String(g.Pages[m.Page]) : w.Null();
    texts(w.Key("items"), m.Items);
    savings(w.Key("savings"), m.SavingsMs, m.SavingsBytes);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

}  // namespace

void WriteFindings(JsonWriter& w, const findings::Findings& found) {
  w.BeginObject();
  w.Key("pagesAudited").Int(found.PagesAudited);
  w.Key("statusMeasured").Bool(found.StatusMeasured);
  w.Key("groups").BeginArray();
  for (const auto& g : found.Groups) group(w, g);
  w.EndArray();
  w.Key("gone").BeginArray();
  for (size_t i = 0; i < found.Gone.size(); ++i) {
    const findings::BaselineGroup& g = found.Gone[i];
    w.BeginObject();
    names(w, g.Fingerprint, g.Key, g.Title, g.Category, g.Level);
    // A gone group without its status beside it was not decided: never "fixed".
    const findings::Status status =
        i < found.GoneStatus.size() ? found.GoneStatus[i] : findings::Status::Unknown;
    w.Key("status").String(findings::StatusName(status));
    tools(w.Key("tools"), g.Tools);
    devices(w.Key("devices"), g.Devices);
    texts(w.Key("pages"), g.Pages);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

std::string FindingsText(const findings::Findings& found, int depth) {
  // Written as a document of its own, whose groups stand at the depth written one per line,
  // then shifted right: the writer escapes every line break inside a text, so each one left
  // is a break between lines of the layout.
  JsonWriter w(2, 2);
  WriteFindings(w, found);
  const std::string text = w.Take();
  const std::string shift = "\n" + std::string(static_cast<size_t>(2 * depth), ' ');
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') {
      out += shift;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kwa::report
