#include "cli/manual.h"

namespace kwa::cli {

const std::vector<std::string>& Description() {
  static const std::vector<std::string> paragraphs = {
      "korvane-web-audit audits websites and writes one report set per site. For each address "
      "it finds the pages (the sitemap, its own breadth-first crawler, wget --spider or the "
      "Screaming Frog command line), measures each page, audits every page with Lighthouse "
      "and, unless skipped, axe, pa11y and sitespeed.io, asks the HTTP Observatory for a grade "
      "and runs a ZAP scan and the SiteOne crawler in the background, then writes its reports.",
      "Flags may stand anywhere among the addresses and apply to every site. A site that fails "
      "shows an [ERR] line and the run goes on. The first Ctrl-C (SIGINT) or SIGTERM stops the "
      "run cleanly and writes the reports of the pages finished so far; a second one quits at "
      "once.",
      "Outside programs are looked up on PATH; empty and relative PATH entries are skipped. "
      "Lighthouse, axe, pa11y and sitespeed.io are npm packages: when one is missing, the tool "
      "check at the start of a run installs it with npm install -g, or install them beforehand "
      "with: npm install -g lighthouse @axe-core/cli pa11y sitespeed.io",
      "Every run is recorded in a history store after its reports (SQLite beside the report "
      "folders by default, or a team's PostgreSQL server with --history postgresql://...); "
      "korvane-web-audit history lists the recorded runs: the store of --history URL, the "
      "site of --site DOMAIN only, the last N runs of each with --last N, with --json as JSON. A "
      "store that cannot be opened or written costs the run only a "
      "warning.",
      "korvane-web-audit completion SHELL prints the completion script of bash, zsh, fish or "
      "powershell on standard output.",
  };
  return paragraphs;
}

const std::vector<ManualEntry>& ExitStatuses() {
  static const std::vector<ManualEntry> statuses = {
      {"0",
       "The run ended and every site was audited; with --budget, no error-level limit failed "
       "on any site."},
      {"1",
       "The command line was rejected, or the budget file cannot be read or applied, or the "
       "waiver file cannot be read, or "
       "--baseline names a run of another site, preset or set of categories, or --resume is "
       "given a setting that differs from its journal; nothing ran. merge: folders that "
       "cannot be merged."},
      {"2",
       "With --budget: an error-level limit failed on at least one site. All reports are "
       "still written. merge --budget: the same on the merged site."},
      {"3",
       "A site was not audited: its address is none, every page found was left out, or "
       "none of its pages was measured (Lighthouse could audit none, the site unreachable, "
       "say, or each ended at the login page). Wins over 2. "
       "Not for --discover-only, nor for a --resume with nothing left to do."},
      {"130", "The run was interrupted by SIGINT (Ctrl-C), also when every page was finished."},
      {"143", "The run was stopped by SIGTERM, also when every page was finished."},
  };
  return statuses;
}

const std::vector<ManualEntry>& ReportFiles() {
  static const std::vector<ManualEntry> files = {
      {"results.json",
       "The results for programs: numbers as numbers, a missing measurement as null, written "
       "atomically, also for an interrupted run."},
      {"summary.md",
       "The whole audit as Markdown: averages, scores, metrics, Core Web Vitals, opportunities, "
       "failing checks, axe and pa11y findings, security and crawl results."},
      {"index.html",
       "The dashboard; its links go to each page's Lighthouse report in the same folder."},
      {"report.pdf", "The printable report, followed by every page's full Lighthouse report."},
      {"findings.csv",
       "Every group of findings, one row each in rank order (RFC 4180); a cell that a "
       "spreadsheet would take for a formula starts with a single quote."},
      {"<page>.report.json, <page>.report.html",
       "Lighthouse's own reports, one pair per page (_2, _3, ... when two addresses give the "
       "same name); with --preset mobile,desktop one pair per page and device, "
       "<page>.mobile.report.json beside <page>.desktop.report.json."},
      {"flow_<name>.flow.report.html, flow_<name>.flow.report.json",
       "Lighthouse's own report of each user flow (--flow), named after the recording's file; "
       "flow_<name>.step<N>.report.html is the report of its measured step N (the PDF "
       "appends these). With two devices the device follows the name, as for pages."},
      {"lighthouse-reports/history.sqlite",
       "The history of every run (SQLite), beside the report folders: the trends in the "
       "reports, the baseline when no earlier report folder is comparable, and the history "
       "command read it. --history names another store, --no-history writes none."},
      {"pages.tsv",
       "With --discover-only: the pages a full run would audit, with status, indexability, "
       "words and title length."},
      {"junit.xml",
       "With --budget: one test case per page and rule, with a failure for each failed "
       "error-level limit; a failing case for a site that was not audited (in the working "
       "folder when the site has no report folder) and a skipped case for a rule that matched "
       "no page."},
  };
  return files;
}

const std::vector<ManualEntry>& EnvironmentVariables() {
  static const std::vector<ManualEntry> variables = {
      {"NO_COLOR",
       "Set to any value, the empty one included, to turn colour and bold off on a terminal "
       "too. Output to a pipe or a file never has them."},
      {"PATH",
       "Where the outside tools are looked up (lighthouse, chromium, wget, pdfunite, docker, "
       "...). Empty and relative entries are skipped."},
      {"TMPDIR", "Where temporary files and folders are made; /tmp when unset or empty."},
      {"http_proxy, HTTP_PROXY",
       "Proxy for the program's own http:// requests (sitemaps, crawling, the Observatory). "
       "HTTP_PROXY is used when http_proxy is unset, except in a CGI request (REQUEST_METHOD "
       "set)."},
      {"https_proxy, HTTPS_PROXY", "Proxy for the program's own https:// requests."},
      {"all_proxy, ALL_PROXY", "Proxy for requests of a scheme without a variable of its own."},
      {"PGPASSWORD, PGPASSFILE, PGSERVICE",
       "The password of a postgresql:// history store, read by the PostgreSQL client library "
       "(also from ~/.pgpass or a service file): never write it into --history."},
      {"GITHUB_SHA, CI_COMMIT_SHA, GIT_COMMIT, ...",
       "The commit and branch a CI names (GitHub, GitLab, Bitbucket, Jenkins, CircleCI, "
       "Travis, Buildkite, Drone, Azure Pipelines, TeamCity) are recorded with the run in the "
       "history."},
      {"no_proxy, NO_PROXY",
       "Comma-separated host names reached without a proxy; * means every host."},
  };
  return variables;
}

const std::vector<ManualEntry>& Examples() {
  static const std::vector<ManualEntry> examples = {
      {"korvane-web-audit https://example.com",
       "Audits every page found on the site with all tools."},
      {"korvane-web-audit --max 20 --skip zap,siteone https://example.com",
       "Audits at most 20 pages, without the ZAP scan and the SiteOne crawler."},
      {"korvane-web-audit --discover-only https://example.com",
       "Lists the pages a full run would audit in pages.tsv and audits nothing."},
      {"korvane-web-audit --preset desktop --budget b.json https://a.example",
       "Audits as a desktop browser and checks the limits of the budget file b.json; the exit "
       "status is 2 when an error-level limit fails."},
      {"korvane-web-audit --preset mobile,desktop --runs 3 https://a.example",
       "Measures every page on a phone and then on a desktop browser, three times on each, and "
       "shows both side by side, mobile first."},
      {"korvane-web-audit --flow search.json https://a.example",
       "Audits the site's pages, then replays search.json, a journey recorded in Chrome's "
       "DevTools Recorder and exported as JSON, measuring each page it loads, the interactions "
       "between them and the state it ends in."},
      {"korvane-web-audit merge merged s1 s2 --budget b.json",
       "Joins the report folders s1 and s2 of the shards of one run (--shard K/N) into merged "
       "and checks the whole budget, site limits included, on the merged site."},
      {"korvane-web-audit --history postgresql://db/audits https://a.example",
       "Records the run in a team's PostgreSQL history (the password from PGPASSWORD or "
       "~/.pgpass, never in the address); the reports draw the site's trend from it."},
      {"korvane-web-audit history --site example.com --last 5",
       "Lists the last five recorded runs of example.com with their averages and changes."},
      {"korvane-web-audit --version -i", "Prints the version and that of every outside tool."},
  };
  return examples;
}

}  // namespace kwa::cli
