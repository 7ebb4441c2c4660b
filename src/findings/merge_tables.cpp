#include "findings/merge_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kwa::findings {
namespace {

/// Lighthouse 12's accessibility audits that are axe rules under the same id, sorted. The
/// category's manual checks (focus order, custom controls, ...) are no axe rules and stay out.
constexpr std::string_view kSharedRules[] = {
    "accesskeys",
    "aria-allowed-attr",
    "aria-allowed-role",
    "aria-command-name",
    "aria-conditional-attr",
    "aria-deprecated-role",
    "aria-dialog-name",
    "aria-hidden-body",
    "aria-hidden-focus",
    "aria-input-field-name",
    "aria-meter-name",
    "aria-progressbar-name",
    "aria-prohibited-attr",
    "aria-required-attr",
    "aria-required-children",
    "aria-required-parent",
    "aria-roles",
    "aria-text",
    "aria-toggle-field-name",
    "aria-tooltip-name",
    "aria-treeitem-name",
    "aria-valid-attr",
    "aria-valid-attr-value",
    "button-name",
    "bypass",
    "color-contrast",
    "definition-list",
    "dlitem",
    "document-title",
    "duplicate-id-aria",
    "empty-heading",
    "form-field-multiple-labels",
    "frame-title",
    "heading-order",
    "html-has-lang",
    "html-lang-valid",
    "html-xml-lang-mismatch",
    "identical-links-same-purpose",
    "image-alt",
    "image-redundant-alt",
    "input-button-name",
    "input-image-alt",
    "label",
    "label-content-name-mismatch",
    "landmark-one-main",
    "link-in-text-block",
    "link-name",
    "list",
    "listitem",
    "meta-refresh",
    "meta-viewport",
    "object-alt",
    "select-name",
    "skip-link",
    "tabindex",
    "table-duplicate-name",
    "table-fake-caption",
    "target-size",
    "td-has-header",
    "td-headers-attr",
    "th-has-data-cells",
    "valid-lang",
    "video-caption",
};

struct Pa11yRow {
  std::string_view Technique;
  std::string_view AxeRule;
};

/// The pa11y (HTML_CodeSniffer) techniques whose failure axe reports under its rule every time.
/// Left out on purpose: the "could not tell" variants (G18.BgImage, ...), anchors without an
/// address (H91.A.Empty: no link to axe), and F77 (duplicate ids: axe 4.x no longer reports
/// them as a violation).
constexpr Pa11yRow kPa11yRows[] = {
    {"F68", "label"},
    {"G145.Fail", "color-contrast"},
    {"G18.Fail", "color-contrast"},
    {"H25.1.EmptyTitle", "document-title"},
    {"H25.1.NoTitleEl", "document-title"},
    {"H30.2", "link-name"},
    {"H37", "image-alt"},
    {"H57.2", "html-has-lang"},
    {"H91.A.NoContent", "link-name"},
    {"H91.Button.Name", "button-name"},
    {"H91.InputText.Name", "label"},
};

}  // namespace

bool SharedWithAxe(std::string_view id) {
  return std::binary_search(std::begin(kSharedRules), std::end(kSharedRules), id);
}

std::string_view Pa11yTechnique(std::string_view code) {
  // "WCAG2AA" . "Principle1" . "Guideline1_4" . "1_4_3" . technique
  if (!code.starts_with("WCAG2")) return code;
  size_t at = 0;
  for (int dots = 0; dots < 4; ++dots) {
    at = code.find('.', at);
    if (at == std::string_view::npos) return code;
    ++at;
  }
  return code.substr(at);
}

std::string_view AxeRuleOfPa11y(std::string_view code) {
  const std::string_view technique = Pa11yTechnique(code);
  if (technique.size() == code.size()) return {};  // not a code of the WCAG 2 sniffs
  for (const Pa11yRow& row : kPa11yRows) {
    if (row.Technique == technique) return row.AxeRule;
  }
  return {};
}

Replacements::Replacements(const std::vector<audit::AuditResult>& pages) {
  for (const auto& page : pages) {
    for (const audit::LighthouseRun* run : page.LighthouseRuns()) {
      if (!run->Audited) continue;
      for (const auto& f : run->Findings) {
        for (const auto& old : f.Replaces) Add(f.ID, old);
      }
    }
  }
}

void Replacements::Add(const std::string& insight, const std::string& audit) {
  if (insight == audit) return;
  auto [it, added] = insightOf_.try_emplace(audit, insight);
  if (!added && insight < it->second) it->second = insight;
}

std::string_view Replacements::InsightOf(std::string_view audit) const {
  auto it = insightOf_.find(audit);
  return it == insightOf_.end() ? std::string_view{} : std::string_view(it->second);
}

std::string LighthouseKey(std::string_view audit, const Replacements& replaced) {
  if (SharedWithAxe(audit)) return "a11y:" + std::string(audit);
  const std::string_view insight = replaced.InsightOf(audit);
  return "lighthouse:" + std::string(insight.empty() ? audit : insight);
}

std::string AxeKey(std::string_view rule) {
  return (SharedWithAxe(rule) ? "a11y:" : "axe:") + std::string(rule);
}

std::string Pa11yKey(std::string_view code) {
  const std::string_view rule = AxeRuleOfPa11y(code);
  return rule.empty() ? "pa11y:" + std::string(code) : AxeKey(rule);
}

std::string ZAPKey(const audit::ZAPAlert& alert) {
  // Journals written before the plugin id was kept name the alert only.
  return "zap:" + (alert.PluginID.empty() ? alert.Name : alert.PluginID);
}

std::string LinkKey(std::string_view target) {
  return "link:" + std::string(target);
}

std::string CoachKey(std::string_view advice) {
  return "coach:" + std::string(advice);
}

std::string FingerprintOf(std::string_view key) {
  uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

}  // namespace kwa::findings
