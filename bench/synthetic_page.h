#pragma once
/// A page of the benchmarks' synthetic site: a full record (scores, metrics, three runs,
/// opportunities, failing checks, axe, pa11y and sitespeed.io findings), so each benchmark
/// measures a page as large as a real one rather than an empty one.

#include <cstddef>
#include <string>

#include "audit/types.h"
#include "discovery/page_facts.h"

namespace kwa::bench {

inline std::string SyntheticURL(size_t i) {
  return "https://www.example.org/docs/section-" + std::to_string(i % 40) + "/page-" +
         std::to_string(i) + ".html";
}

/// Page `i`; `shift` moves its performance score, so successive runs of a site differ.
inline audit::AuditResult SyntheticPage(size_t i, size_t shift = 0) {
  audit::AuditResult r;
  r.URL = SyntheticURL(i);
  r.SafeName = "www_example_org_docs_page_" + std::to_string(i);
  r.Lighthouse.Audited = true;
  r.Lighthouse.Performance = 0.01 * static_cast<double>((i + shift) % 101);
  r.Lighthouse.SEO = 0.9;
  r.Lighthouse.Accessibility = 0.77;
  r.Lighthouse.BestPractices = 1.0;
  r.Facts.StatusCode = discovery::WholeFactFromText("200");
  r.Facts.Indexability = discovery::IndexFactFromText("Indexable");
  r.Facts.WordCount = discovery::WholeFactFromText(std::to_string(300 + i));
  r.Facts.TitleLength = discovery::WholeFactFromText("52");
  r.Lighthouse.Metrics = {{2400.5}, {3100.0}, {900.25}, {120.0}, {0.05}, {1500.75}, {512000.0}};
  r.Lighthouse.Runs = {{70, 90, 77, 100}, {72, 90, 77, 100}, {69, 90, 77, 100}};
  r.Lighthouse.Opportunities = {
      {"Reduce unused JavaScript", "Est savings of 120 KiB", "unused-javascript"},
      {"Render blocking requests", "Est savings of 300 ms", "render-blocking-insight"}};
  r.Lighthouse.FailingChecks = {"Image alt text", "Color contrast"};
  r.Lighthouse.FailingAudits = {
      {"image-alt", "Image elements do not have `[alt]` attributes"},
      {"color-contrast",
       "Background and foreground colors do not have a sufficient contrast "
       "ratio."}};
  r.AxeRun = r.Pa11yRun = r.SitespeedRun = audit::ToolRun::Ran();
  r.AxeViolations = {{"image-alt", "critical", "Images must have alternate text", 3},
                     {"region", "moderate", "All page content should be contained", 5}};
  r.Pa11yIssues = {{"WCAG2AA.H37", "error", "Img element missing an alt attribute."},
                   {"WCAG2AA.G18", "error", "Insufficient contrast"}};
  r.Pa11yErrors = 2;
  r.Sitespeed = {"120 ms", "900 ms", "N/A", 87};
  return r;
}

}  // namespace kwa::bench
