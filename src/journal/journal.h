#pragma once
/// The page journal of a report folder: the run's page list and settings (journal/run.json),
/// one file per finished page (journal/pages/<position>.json, the page's place in the whole
/// list, 1-based) and the site-wide checks once they ended (journal/site.json). Every file is
/// written atomically, so a run killed at any moment leaves whole files or none; the reports of
/// an interrupted run, a resumed one or a merge of shards are rebuilt from these files alone.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audit/flow.h"
#include "audit/types.h"
#include "config/config.h"
#include "discovery/left_out.h"
#include "discovery/metrics.h"
#include "discovery/page_selection.h"
#include "platform/error.h"

namespace kwa::journal {

/// What identifies a run and what its reports need besides the pages.
struct RunHeader {
  std::string BaseURL;
  std::string Domain;
  std::string Method;              ///< how the pages were found
  std::vector<std::string> Pages;  ///< the whole page list, in audit order (every shard's)
  discovery::MetricsMap Metrics;   ///< discovery's per-page figures, where it had them
  discovery::LeftOut LeftOut;      ///< what discovery left out, per reason
  int64_t ShardIndex = 1;          ///< this folder's slice: K of N (1 of 1 for a whole run)
  int64_t ShardCount = 1;
  std::string Categories;
  std::string Preset;  ///< the device list as --preset gave it ("mobile,desktop")
  int64_t Runs = 1;
  /// How the pages were chosen; none in a journal of an earlier version, which did not say.
  std::optional<discovery::PageSelection> Selection;
  /// Written by earlier versions of this program only: the pages' records now carry the
  /// version their reports name. Read as the fallback for their journals.
  std::string LHVersion;
  std::string Timestamp;
  std::string AuditDate;
  std::string AuditDateISO;
  /// The run's --label in the history store: a resumed run keeps it unless given another.
  std::string Label;
  /// The site's user flows (--flow), each with the recording's text as it was given: a resumed
  /// run replays these, whatever files the command line names now.
  std::vector<audit::FlowRecording> Flows;
};

/// A journal read back. Pages are keyed by their 0-based position in Header.Pages.
struct Loaded {
  RunHeader Header;
  std::map<size_t, audit::AuditResult> Pages;
  std::optional<audit::SiteAuditData> Site;
  /// The flows that ran on every device, keyed by their 0-based position in Header.Flows.
  std::map<size_t, audit::FlowResult> Flows;
  /// One line per journal file that could not be used; its page counts as not audited.
  std::vector<std::string> Unreadable;
};

/// journal/ inside a report folder.
std::string JournalDir(const std::string& reportDir);

/// Writes journal/run.json (folders made as needed).
Status WriteHeader(const std::string& reportDir, const RunHeader& header);
/// Writes the finished page at 0-based `position` of the whole page list.
Status WritePage(const std::string& reportDir, size_t position, const audit::AuditResult& page);
/// Writes the site-wide checks' results.
Status WriteSite(const std::string& reportDir, const audit::SiteAuditData& site);

/// Writes the finished flow at 0-based `position` of Header.Flows.
Status WriteFlow(const std::string& reportDir, size_t position, const audit::FlowResult& flow);

/// Reads the journal of `reportDir`. Fails only when its run.json is missing or unreadable;
/// a page file that cannot be read, or that names a page the list does not hold at its
/// position, is left out and named in Unreadable.
Result<Loaded> Load(const std::string& reportDir);

/// The header as JSON text and back (exposed for the fuzz target and the tests).
std::string HeaderText(const RunHeader& header);
Result<RunHeader> ParseHeader(std::string_view text);
/// A page file's text and back: the record and the position it claims.
std::string PageText(size_t position, const audit::AuditResult& page);
struct PageEntry {
  size_t Position = 0;
  audit::AuditResult Page;
};
/// A record that names no device reads as measured on `firstDevice` (see PageFromJson).
Result<PageEntry> ParsePage(std::string_view text,
                            config::Device firstDevice = config::Device::Mobile);

}  // namespace kwa::journal
