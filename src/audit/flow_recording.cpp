#include "audit/flow_recording.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/settings_json.h"
#include "platform/text.h"

namespace kwa::audit {

namespace {

using Json = nlohmann::json;

bool isWebAddress(std::string_view url) {
  const std::string lower = platform::AsciiLower(url);
  return (lower.starts_with("http://") && lower.size() > 7) ||
         (lower.starts_with("https://") && lower.size() > 8);
}

/// A step whose asserted events include a navigation loads a page, whatever its type: the
/// recorder asserts one on a click that followed a link.
bool assertsNavigation(const Json& step) {
  auto events = step.find("assertedEvents");
  if (events == step.end() || !events->is_array()) return false;
  for (const Json& e : *events) {
    if (e.is_object() && e.value("type", Json()).is_string() &&
        e["type"].get<std::string>() == "navigation") {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<FlowRecording> ParseRecording(std::string_view text, const std::string& path) {
  const std::string prefix = "flow " + platform::PrintableText(path) + ": ";
  auto parsed = platform::ParseSettingsJson(text, prefix);
  if (!parsed) return Fail(parsed.error().Message);
  const Json& doc = *parsed;
  if (!doc.is_object()) {
    return Fail(prefix + "must be a recording (an object with \"title\" and \"steps\"), got " +
                platform::JsonKindName(doc));
  }
  FlowRecording rec;
  rec.Path = path;
  rec.Name = std::filesystem::path(path).filename().string();
  rec.Text = std::string(text);
  auto title = doc.find("title");
  if (title != doc.end() && !title->is_string()) {
    return Fail(prefix + "\"title\" must be a text, got " + platform::JsonKindName(*title));
  }
  rec.Title = title != doc.end() ? std::string(platform::Trim(title->get<std::string>())) : "";
  if (rec.Title.empty()) rec.Title = rec.Name;

  auto steps = doc.find("steps");
  if (steps == doc.end()) return Fail(prefix + "has no \"steps\"");
  if (!steps->is_array()) {
    return Fail(prefix + "\"steps\" must be a list, got " + platform::JsonKindName(*steps));
  }
  if (steps->empty()) return Fail(prefix + "\"steps\" is empty: there is nothing to replay");
  for (size_t i = 0; i < steps->size(); ++i) {
    const Json& s = (*steps)[i];
    const std::string where = prefix + "step " + std::to_string(i + 1);
    if (!s.is_object()) return Fail(where + " must be an object, got " + platform::JsonKindName(s));
    auto type = s.find("type");
    if (type == s.end() || !type->is_string() || type->get<std::string>().empty()) {
      return Fail(where + " has no \"type\"");
    }
    RecorderStep step;
    step.Type = type->get<std::string>();
    if (step.Type == "navigate") {
      auto url = s.find("url");
      if (url == s.end() || !url->is_string() || !isWebAddress(url->get<std::string>())) {
        return Fail(where + " (navigate) needs an http(s) \"url\"");
      }
      step.URL = url->get<std::string>();
      if (rec.FirstURL.empty()) rec.FirstURL = step.URL;
    }
    step.Navigates = step.Type == "navigate" || assertsNavigation(s);
    rec.Steps.push_back(std::move(step));
  }
  if (rec.FirstURL.empty()) {
    return Fail(prefix + "has no navigate step: a flow starts by opening a page of its site");
  }
  // A step that loads a page before the first navigate step would load one of no known site.
  for (const RecorderStep& step : rec.Steps) {
    if (step.Type == "navigate") break;
    if (step.Navigates) {
      return Fail(prefix + "a step loads a page before the first navigate step");
    }
  }
  return rec;
}

Result<FlowRecording> ReadRecording(const std::string& path) {
  auto text = platform::ReadFile(path);
  if (!text) {
    return Fail("flow " + platform::PrintableText(path) + ": cannot be read (" +
                text.error().Message + ")");
  }
  return ParseRecording(*text, path);
}

}  // namespace kwa::audit
