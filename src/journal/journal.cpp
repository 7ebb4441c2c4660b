#include "journal/journal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "audit/flow_recording.h"
#include "config/config.h"
#include "journal/flow_json.h"
#include "journal/record_json.h"
#include "platform/files.h"

namespace kwa::journal {
namespace {

/// Raised when the layout of the files changes in a way older readers would misread.
constexpr int64_t kFormat = 1;

std::string flowsDir(const std::string& reportDir) {
  return platform::JoinPath({JournalDir(reportDir), "flows"});
}

std::string pagesDir(const std::string& reportDir) {
  return platform::JoinPath({JournalDir(reportDir), "pages"});
}

/// "000042.json" for position 41: six digits at least, so a listing sorts in page order.
std::string pageFileName(size_t position) {
  char name[32];
  std::snprintf(name, sizeof name, "%06zu.json", position + 1);
  return name;
}

Status makeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Fail("could not create " + path + ": " + ec.message());
  return {};
}

std::string str(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t intMember(const Json& o, const char* key, int64_t fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

}  // namespace

std::string JournalDir(const std::string& reportDir) {
  return platform::JoinPath({reportDir, "journal"});
}

std::string HeaderText(const RunHeader& h) {
  Json leftOut = Json::array();
  for (int64_t n : h.LeftOut.Counts) leftOut.push_back(n);
  Json pages = Json::array();
  for (const auto& url : h.Pages) {
    Json page = {{"url", url}};
    if (auto m = h.Metrics.find(url); m != h.Metrics.end()) {
      page["status"] = FactJson(m->second.StatusCode);
      page["indexability"] = FactJson(m->second.Indexability);
      page["words"] = FactJson(m->second.WordCount);
      page["title_length"] = FactJson(m->second.TitleLength);
    }
    pages.push_back(std::move(page));
  }
  Json out = {{"format", kFormat},
              {"base_url", h.BaseURL},
              {"domain", h.Domain},
              {"method", h.Method},
              {"shard", {{"index", h.ShardIndex}, {"count", h.ShardCount}}},
              {"categories", h.Categories},
              {"preset", h.Preset},
              {"runs", h.Runs},
              {"lighthouse_version", h.LHVersion},
              {"timestamp", h.Timestamp},
              {"audit_date", h.AuditDate},
              {"audit_date_iso", h.AuditDateISO},
              {"left_out", leftOut},
              {"pages", std::move(pages)}};
  if (!h.Label.empty()) out["label"] = h.Label;
  if (!h.Flows.empty()) {
    Json flows = Json::array();
    for (const auto& f : h.Flows) flows.push_back({{"path", f.Path}, {"recording", f.Text}});
    out["flows"] = std::move(flows);
  }
  if (h.Selection) out["page_selection"] = discovery::PageSelectionJson(*h.Selection);
  return Dump(out) + "\n";
}

Result<RunHeader> ParseHeader(std::string_view text) {
  auto o = ParseObject(text);
  if (!o) return std::unexpected(o.error());
  if (intMember(*o, "format", 0) != kFormat) return Fail("not a journal of this program's format");
  RunHeader h;
  h.BaseURL = str(*o, "base_url");
  h.Domain = str(*o, "domain");
  if (h.BaseURL.empty()) return Fail("the journal names no site");
  h.Method = str(*o, "method");
  if (auto s = o->find("shard"); s != o->end() && s->is_object()) {
    h.ShardIndex = intMember(*s, "index", 1);
    h.ShardCount = intMember(*s, "count", 1);
  }
  // The slice is computed from these: shard 1 of 0 would divide by zero, 3 of 2 run past the
  // end of the page list.
  if (h.ShardCount < 1 || h.ShardCount > config::kMaxShardCount || h.ShardIndex < 1 ||
      h.ShardIndex > h.ShardCount) {
    return Fail("the journal's shard is not K of N with 1 ≤ K ≤ N ≤ " +
                std::to_string(config::kMaxShardCount));
  }
  h.Categories = str(*o, "categories");
  h.Preset = str(*o, "preset");
  h.Runs = intMember(*o, "runs", 1);
  if (h.Runs < 1 || h.Runs > config::kMaxRuns) {
    return Fail("the journal's runs is not a whole number from 1 to " +
                std::to_string(config::kMaxRuns));
  }
  if (auto sel = o->find("page_selection"); sel != o->end()) {
    h.Selection = discovery::PageSelectionFrom(*sel);
  }
  h.LHVersion = str(*o, "lighthouse_version");
  h.Timestamp = str(*o, "timestamp");
  h.AuditDate = str(*o, "audit_date");
  h.AuditDateISO = str(*o, "audit_date_iso");
  h.Label = str(*o, "label");
  // Counts per reason, in the order of discovery::LeftOutReason.
  if (auto l = o->find("left_out"); l != o->end() && l->is_array()) {
    for (size_t i = 0; i < l->size() && i < h.LeftOut.Counts.size(); ++i) {
      // A count past the 64-bit range reads as the largest one; a negative one as none.
      if ((*l)[i].is_number_unsigned()) {
        h.LeftOut.AddMany(static_cast<discovery::LeftOutReason>(i),
                          static_cast<int64_t>(std::min<uint64_t>(
                              (*l)[i].get<uint64_t>(), std::numeric_limits<int64_t>::max())));
      }
    }
  }
  if (auto flows = o->find("flows"); flows != o->end() && flows->is_array()) {
    for (const Json& f : *flows) {
      // The recording was checked when the run began; one that no longer reads was changed
      // by hand, and replaying another journey than the finished flows' would mix two runs.
      auto recording = f.is_object() ? audit::ParseRecording(str(f, "recording"), str(f, "path"))
                                     : Result<audit::FlowRecording>(Fail("not an object"));
      if (!recording) {
        return Fail("the journal's flow " + std::to_string(h.Flows.size() + 1) +
                    " cannot be read: " + recording.error().Message);
      }
      h.Flows.push_back(std::move(*recording));
    }
  }
  auto pages = o->find("pages");
  if (pages == o->end() || !pages->is_array()) return Fail("the journal holds no page list");
  for (const Json& p : *pages) {
    std::string url = p.is_object() ? str(p, "url") : std::string();
    // A list with a hole would shift every later position onto another page.
    if (url.empty()) return Fail("the journal's page list has an entry without an address");
    if (p.contains("status")) {
      h.Metrics[url] = {discovery::WholeFactFromText(str(p, "status")),
                        discovery::IndexFactFromText(str(p, "indexability")),
                        discovery::WholeFactFromText(str(p, "words")),
                        discovery::WholeFactFromText(str(p, "title_length")), std::string()};
    }
    h.Pages.push_back(std::move(url));
  }
  return h;
}

std::string PageText(size_t position, const audit::AuditResult& page) {
  return Dump({{"format", kFormat}, {"position", position + 1}, {"page", PageToJson(page)}}) + "\n";
}

Result<PageEntry> ParsePage(std::string_view text, config::Device firstDevice) {
  auto o = ParseObject(text);
  if (!o) return std::unexpected(o.error());
  const int64_t position = intMember(*o, "position", 0);
  if (position < 1) return Fail("no page position");
  auto page = o->find("page");
  if (page == o->end()) return Fail("no page record");
  auto record = PageFromJson(*page, firstDevice);
  if (!record) return std::unexpected(record.error());
  if (record->URL.empty()) return Fail("the page record has no address");
  return PageEntry{static_cast<size_t>(position - 1), std::move(*record)};
}

Status WriteHeader(const std::string& reportDir, const RunHeader& header) {
  if (auto made = makeDirs(pagesDir(reportDir)); !made) return made;
  return platform::WriteFileAtomic(platform::JoinPath({JournalDir(reportDir), "run.json"}),
                                   HeaderText(header));
}

Status WritePage(const std::string& reportDir, size_t position, const audit::AuditResult& page) {
  if (auto made = makeDirs(pagesDir(reportDir)); !made) return made;
  return platform::WriteFileAtomic(
      platform::JoinPath({pagesDir(reportDir), pageFileName(position)}), PageText(position, page));
}

Status WriteSite(const std::string& reportDir, const audit::SiteAuditData& site) {
  if (auto made = makeDirs(JournalDir(reportDir)); !made) return made;
  return platform::WriteFileAtomic(platform::JoinPath({JournalDir(reportDir), "site.json"}),
                                   Dump({{"format", kFormat}, {"site", SiteToJson(site)}}) + "\n");
}

Status WriteFlow(const std::string& reportDir, size_t position, const audit::FlowResult& flow) {
  if (auto made = makeDirs(flowsDir(reportDir)); !made) return made;
  return platform::WriteFileAtomic(
      platform::JoinPath({flowsDir(reportDir), std::to_string(position + 1) + ".json"}),
      Dump({{"format", kFormat}, {"position", position + 1}, {"flow", FlowRunsToJson(flow)}}) +
          "\n");
}

Result<Loaded> Load(const std::string& reportDir) {
  const std::string headerPath = platform::JoinPath({JournalDir(reportDir), "run.json"});
  auto headerText = platform::ReadFile(headerPath);
  if (!headerText) return Fail(headerPath + ": " + headerText.error().Message);
  auto header = ParseHeader(*headerText);
  if (!header) return Fail(headerPath + ": " + header.error().Message);

  Loaded loaded;
  loaded.Header = std::move(*header);
  // A page record of an earlier version names no device: it was measured on the run's one.
  const config::Device firstDevice =
      config::ParseDevices(loaded.Header.Preset).value_or(std::vector{config::Device::Mobile})[0];
  for (const auto& path : platform::WalkFiles(pagesDir(reportDir))) {
    if (!path.ends_with(".json")) continue;  // a rename's leftover temporary file, say
    auto text = platform::ReadFile(path);
    auto entry =
        text ? ParsePage(*text, firstDevice) : Result<PageEntry>(std::unexpected(text.error()));
    if (!entry) {
      loaded.Unreadable.push_back(path + ": " + entry.error().Message);
      continue;
    }
    if (entry->Position >= loaded.Header.Pages.size() ||
        loaded.Header.Pages[entry->Position] != entry->Page.URL) {
      loaded.Unreadable.push_back(path + ": names a page the page list does not hold there");
      continue;
    }
    loaded.Pages[entry->Position] = std::move(entry->Page);
  }

  for (const auto& path : platform::WalkFiles(flowsDir(reportDir))) {
    if (!path.ends_with(".json")) continue;
    auto text = platform::ReadFile(path);
    auto o = text ? ParseObject(*text) : Result<Json>(std::unexpected(text.error()));
    const int64_t position = o ? intMember(*o, "position", 0) : 0;
    if (!o || position < 1 || static_cast<size_t>(position) > loaded.Header.Flows.size() ||
        !o->contains("flow")) {
      loaded.Unreadable.push_back(path + ": " +
                                  (o ? "names no flow the run holds" : o.error().Message));
      continue;
    }
    audit::FlowResult flow;
    flow.Recording = loaded.Header.Flows[static_cast<size_t>(position - 1)];
    if (auto read = FlowRunsFromJson((*o)["flow"], flow); !read) {
      loaded.Unreadable.push_back(path + ": " + read.error().Message);
      continue;
    }
    loaded.Flows[static_cast<size_t>(position - 1)] = std::move(flow);
  }

  const std::string sitePath = platform::JoinPath({JournalDir(reportDir), "site.json"});
  if (platform::Exists(sitePath)) {
    auto text = platform::ReadFile(sitePath);
    auto o = text ? ParseObject(*text) : Result<Json>(std::unexpected(text.error()));
    auto site = o && o->contains("site")
                    ? SiteFromJson((*o)["site"])
                    : Result<audit::SiteAuditData>(Fail(o ? "no site record" : o.error().Message));
    if (site) {
      loaded.Site = std::move(*site);
    } else {
      loaded.Unreadable.push_back(sitePath + ": " + site.error().Message);
    }
  }
  return loaded;
}

}  // namespace kwa::journal
