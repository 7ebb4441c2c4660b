#include "discovery/screaming_frog.h"

#include "config/dependencies.h"
#include "discovery/csv.h"
#include "discovery/text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kwa::discovery {
namespace {

/// Equality under simple case folding, for a `name` of ASCII: beside the ASCII letters only
/// KELVIN SIGN (folds to k) and LATIN SMALL LETTER LONG S (folds to s) can match one.
bool equalFoldAscii(std::string_view s, std::string_view name) {
  size_t i = 0, j = 0;
  while (i < s.size() && j < name.size()) {
    char want = platform::AsciiLower(name[j]);
    if (s.substr(i).starts_with("\xE2\x84\xAA") && want == 'k') {
      i += 3;
    } else if (s.substr(i).starts_with("\xC5\xBF") && want == 's') {
      i += 2;
    } else if (platform::AsciiLower(s[i]) == want) {
      ++i;
    } else {
      return false;
    }
    ++j;
  }
  return i == s.size() && j == name.size();
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string NormalizeURL(std::string_view u) {
  std::string out(u);
  while (!out.empty() && out.back() == '/') out.pop_back();
  if (auto www = out.find("://www."); www != std::string::npos) out.erase(www + 3, 4);
  return out;
}

std::string FindCSVRecursive(const std::string& root, const std::string& name) {
  for (const auto& path : platform::WalkFiles(root)) {
    if (equalFoldAscii(baseName(path), name)) return path;
  }
  return "";
}

std::vector<std::string> ScreamingFrogArguments(const std::string& baseURL,
                                                const std::string& outputFolder) {
  return {"--crawl",       baseURL,           "--headless", "--export-tabs",
          "Internal:HTML", "--output-folder", outputFolder, "--save-crawl"};
}

Result<MetricsMap> ReadScreamingFrogExport(std::string_view csv, const std::string& baseURL) {
  auto records = ReadCSV(csv);
  if (!records) return std::unexpected(records.error());

  int address = -1, status = -1, indexability = -1, words = -1, title = -1;
  if (!records->empty()) {
    const CSVRecord& header = records->front();
    for (size_t i = 0; i < header.size(); ++i) {
      std::string cell = platform::AsciiLower(TrimSpace(header[i]));
      int idx = static_cast<int>(i);
      if (cell == "address") address = idx;
      if (cell == "status code") status = idx;
      if (cell == "indexability") indexability = idx;
      if (cell == "word count") words = idx;
      if (cell == "title 1 length") title = idx;
    }
  }
  if (address < 0) address = 0;

  const std::string base = NormalizeURL(baseURL);
  MetricsMap metrics;
  for (size_t r = 1; r < records->size(); ++r) {
    const CSVRecord& row = (*records)[r];
    if (static_cast<size_t>(address) >= row.size()) continue;
    std::string key(TrimSpace(row[static_cast<size_t>(address)]));
    if (!key.starts_with("http") || !NormalizeURL(key).starts_with(base)) continue;
    SFCrawlerData m;
    // The cells are the tool's own words and numbers: kept as they came, beside the value
    // read from them.
    auto cell = [&](int col) -> std::string_view {
      if (col < 0 || static_cast<size_t>(col) >= row.size()) return {};
      return TrimSpace(row[static_cast<size_t>(col)]);
    };
    if (auto c = cell(status); !c.empty()) m.StatusCode = WholeFactFromText(c);
    if (auto c = cell(indexability); !c.empty()) m.Indexability = IndexFactFromText(c);
    if (auto c = cell(words); !c.empty()) m.WordCount = WholeFactFromText(c);
    if (auto c = cell(title); !c.empty()) m.TitleLength = WholeFactFromText(c);
    metrics[key] = std::move(m);
  }
  return metrics;
}

Result<MetricsMap> DiscoverScreamingFrog(const config::Config& cfg) {
  const std::string tool = config::FindScreamingFrog();
  if (tool.empty()) return Fail("screaming frog executable not found");
  console::Info("Crawling with Screaming Frog SEO Spider (this may take a moment)...");
  if (!cfg.Session.empty()) {
    // Its command line has no header or cookie option; only a saved configuration of its
    // own interface could carry them.
    console::Warn("Screaming Frog cannot send the session: it crawls the site without login.");
  }

  // An unpredictable name, made exclusively: a fixed name in a shared folder could be
  // prepared by someone else beforehand.
  auto folder = platform::TempDir::Create("web_audit_sf_");
  if (!folder) return std::unexpected(folder.error());

  platform::RunOptions run;
  run.Out.Console = cfg.InfoMode;
  run.Err.Console = cfg.InfoMode;
  auto ran = platform::Run(tool, ScreamingFrogArguments(cfg.BaseURL, folder->Path()), run);
  if (!ran || !ran->Ok()) return Fail("screaming frog failed: " + platform::RunFailure(ran));

  std::string csv_path = FindCSVRecursive(folder->Path(), "internal_html.csv");
  if (csv_path.empty()) csv_path = FindCSVRecursive(folder->Path(), "internal_all.csv");
  if (csv_path.empty()) {
    return Fail("screaming frog ran but produced no CSV under " + folder->Path() +
                "\n       (localhost URLs cannot be crawled; use a public URL)");
  }
  if (cfg.InfoMode) console::Debug("SF CSV file: " + csv_path);

  auto csv = platform::ReadFile(csv_path);
  if (!csv) return Fail("could not open SF CSV: " + csv.error().Message);
  auto metrics = ReadScreamingFrogExport(*csv, cfg.BaseURL);
  if (!metrics) return std::unexpected(metrics.error());
  if (metrics->empty()) return Fail("screaming frog found no valid URLs");
  console::Ok("Screaming Frog discovered & extracted metrics for " +
              std::to_string(metrics->size()) + " URL(s).");
  return metrics;
}

}  // namespace kwa::discovery
