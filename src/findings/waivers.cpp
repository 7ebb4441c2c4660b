#include "findings/waivers.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <span>

#include "platform/files.h"
#include "platform/settings_json.h"
#include "platform/text.h"

namespace kwa::findings {
namespace {

using Json = nlohmann::json;

constexpr const char* kKeys[] = {"fingerprint", "rule", "url", "reason", "expires"};

bool leapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

/// "YYYY-MM-DD" naming a day of the calendar (no 2027-02-29).
bool realDate(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(d[i]))) return false;
  }
  auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (d[i] - '0');
    return v;
  };
  const int y = num(0, 4), m = num(5, 2), day = num(8, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || day < 1) return false;
  return day <= kDays[m - 1] + (m == 2 && leapYear(y) ? 1 : 0);
}

/// A non-empty text (after trimming) or an error naming `at`.
Result<std::string> text(const Json& v, const std::string& at) {
  if (v.is_string() && !platform::Trim(v.get<std::string>()).empty()) return v.get<std::string>();
  return Fail(at + ": must be a non-empty text, got " + platform::ShownJsonValue(v));
}

Result<Waiver> parseWaiver(const Json& j, size_t number) {
  const std::string at = "waiver " + std::to_string(number);
  if (!j.is_object()) return Fail(at + ": must be an object, got " + platform::JsonKindName(j));
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    if (!known) {
      return Fail(at + ": unknown key " + platform::ShownJsonValue(Json(key)) +
                  " (known: fingerprint, rule, url, reason, expires)");
    }
  }
  Waiver w;
  w.Entry = number;
  const auto fp = j.find("fingerprint");
  const auto rule = j.find("rule");
  if (fp != j.end() && rule != j.end()) {
    return Fail(at + ": gives both a fingerprint and a rule (give one)");
  }
  if (fp == j.end() && rule == j.end()) {
    return Fail(at + ": names no problem (give a fingerprint or a rule)");
  }
  if (fp != j.end()) {
    bool ok = fp->is_string() && fp->get<std::string>().size() == 16;
    if (ok) {
      for (char c : fp->get<std::string>()) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    }
    if (!ok)
      return Fail(at + ", fingerprint: must be 16 hex digits, got " +
                  platform::ShownJsonValue(*fp));
    w.Fingerprint = platform::AsciiLower(fp->get<std::string>());
  } else {
    auto r = text(*rule, at + ", rule");
    if (!r) return std::unexpected(r.error());
    w.Rule = std::string(platform::Trim(*r));
  }
  if (auto u = j.find("url"); u != j.end()) {
    if (!u->is_string())
      return Fail(at + ", url: must be a text, got " + platform::JsonKindName(*u));
    w.Pattern = u->get<std::string>();
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<RE2>(w.Pattern, options);
    if (!re->ok()) {
      return Fail(at +
                  ", url: not a valid regular expression: " + platform::PrintableText(re->error()));
    }
    w.Addresses = std::move(re);
  }
  auto reason = j.find("reason");
  if (reason == j.end()) return Fail(at + ", reason: is required (why the problem is accepted)");
  auto r = text(*reason, at + ", reason");
  if (!r) return std::unexpected(r.error());
  w.Reason = std::move(*r);
  auto expires = j.find("expires");
  if (expires == j.end()) return Fail(at + ", expires: is required (a date YYYY-MM-DD)");
  if (!expires->is_string() || !realDate(expires->get<std::string>())) {
    return Fail(at + ", expires: must be a date YYYY-MM-DD, got " +
                platform::ShownJsonValue(*expires));
  }
  w.Expires = expires->get<std::string>();
  return w;
}

/// Whether the waiver names the group: its fingerprint; or a rule that is the group's key, the
/// key's part after the colon ("color-contrast" of "a11y:color-contrast") or a member's own
/// rule (a pa11y code, a Lighthouse audit id, a ZAP plugin id).
bool names(const Waiver& w, const Group& g) {
  if (w.Fingerprint) return *w.Fingerprint == g.Fingerprint;
  if (!w.Rule) return false;
  const std::string& rule = *w.Rule;
  if (rule == g.Key) return true;
  if (size_t colon = g.Key.find(':');
      colon != std::string::npos && std::string_view(g.Key).substr(colon + 1) == rule) {
    return true;
  }
  for (const Member& m : g.Members) {
    if (m.Rule == rule) return true;
  }
  return false;
}

/// Every page of the group is one the waiver accepts: a problem that spread beyond them shows.
bool covers(const Waiver& w, const Group& g) {
  if (w.Addresses == nullptr) return true;
  for (const auto& page : g.Pages) {
    if (!RE2::PartialMatch(page, *w.Addresses)) return false;
  }
  return true;
}

std::string describe(const Waiver& w) {
  std::string what = w.Fingerprint ? "fingerprint " + *w.Fingerprint : "rule " + *w.Rule;
  if (!w.Pattern.empty()) what += ", url " + w.Pattern;
  return platform::PrintableText(what);
}

}  // namespace

Result<Waivers> ParseWaivers(std::string_view text, const std::string& file) {
  const std::string prefix = "waivers " + platform::PrintableText(file) + ": ";
  auto parsed = platform::ParseSettingsJson(text, prefix);
  if (!parsed) return Fail(parsed.error().Message);
  Json doc = std::move(*parsed);
  if (!doc.is_array())
    return Fail(prefix + "must be a list of waivers, got " + platform::JsonKindName(doc));
  Waivers waivers;
  waivers.File = file;
  for (size_t i = 0; i < doc.size(); ++i) {
    auto w = parseWaiver(doc[i], i + 1);
    if (!w) return Fail(prefix + w.error().Message);
    waivers.Entries.push_back(std::move(*w));
  }
  return waivers;
}

Result<Waivers> LoadWaivers(const std::string& path) {
  auto text = platform::ReadFile(path);
  if (!text) {
    return Fail("waivers " + platform::PrintableText(path) + ": cannot be read (" +
                text.error().Message + ")");
  }
  return ParseWaivers(*text, path);
}

void ApplyWaivers(Findings& findings, const Waivers& waivers, std::string_view today) {
  std::vector<bool> expiredUsed(waivers.Entries.size(), false);
  for (Group& g : findings.Groups) {
    g.Waiver.reset();
    // A waiver still in force wins over one past its date; among alike, the file's first.
    const Waiver* pick = nullptr;
    for (const Waiver& w : waivers.Entries) {
      if (!names(w, g) || !covers(w, g)) continue;
      const bool expired = today > w.Expires;
      if (pick == nullptr || (!expired && today > pick->Expires)) pick = &w;
      if (!expired) break;
    }
    if (pick == nullptr) continue;
    const bool expired = today > pick->Expires;
    g.Waiver = WaiverMatch{pick->Entry, pick->Reason, pick->Expires, expired};
    if (expired) expiredUsed[static_cast<size_t>(pick - waivers.Entries.data())] = true;
  }
  for (size_t i = 0; i < waivers.Entries.size(); ++i) {
    if (!expiredUsed[i]) continue;
    const Waiver& w = waivers.Entries[i];
    findings.Warnings.push_back("waivers " + platform::PrintableText(waivers.File) + ": waiver " +
                                std::to_string(w.Entry) + " (" + describe(w) + ") expired on " +
                                w.Expires + "; the problems it accepted count again");
  }
}

}  // namespace kwa::findings
