#include "discovery/page_selection.h"

#include <algorithm>

namespace kwa::discovery {
namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::optional<std::vector<std::string>> texts(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

bool PageSelection::SameAs(const PageSelection& other) const {
  return Difference(other).empty();
}

std::string PageSelection::Difference(const PageSelection& other) const {
  std::vector<std::string> what;
  if (Source != other.Source)
    what.push_back("the page source (" + Source + ", not " + other.Source + ")");
  if (sorted(Include) != sorted(other.Include)) what.push_back("--include");
  if (sorted(Exclude) != sorted(other.Exclude)) what.push_back("--exclude");
  if (Robots != other.Robots) what.push_back("--robots");
  if (std::max<int64_t>(Max, 0) != std::max<int64_t>(other.Max, 0)) what.push_back("--max");
  std::string text;
  for (const auto& w : what) text += (text.empty() ? "" : ", ") + w;
  return text;
}

nlohmann::json PageSelectionJson(const PageSelection& s) {
  return {{"source", s.Source},
          {"include", s.Include},
          {"exclude", s.Exclude},
          {"robots", s.Robots},
          {"max", std::max<int64_t>(s.Max, 0)}};
}

std::optional<PageSelection> PageSelectionFrom(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  PageSelection s;
  auto source = j.find("source");
  auto robots = j.find("robots");
  auto max = j.find("max");
  auto include = texts(j, "include");
  auto exclude = texts(j, "exclude");
  if (source == j.end() || !source->is_string() || robots == j.end() || !robots->is_boolean() ||
      max == j.end() || !max->is_number_integer() || !include || !exclude) {
    return std::nullopt;
  }
  s.Source = source->get<std::string>();
  if (s.Source != "discovery" && s.Source != "list") return std::nullopt;
  s.Robots = robots->get<bool>();
  s.Max = max->get<int64_t>();
  s.Include = std::move(*include);
  s.Exclude = std::move(*exclude);
  return s;
}

}  // namespace kwa::discovery
