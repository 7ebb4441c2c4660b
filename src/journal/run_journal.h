#pragma once
/// The journal as the page loop sees it: which of its pages are finished already, where each
/// newly finished page is recorded, and whether the site-wide checks still have to run.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "audit/types.h"

namespace kwa::journal {

class RunJournal {
 public:
  /// `firstPosition` is the place of the loop's first page in the whole page list (a shard's
  /// slice starts further in); `finished` is keyed by the loop's own 0-based index. A known
  /// `site` is used as it is and the checks are not run again (nor recorded).
  RunJournal(std::string reportDir, size_t firstPosition,
             std::map<size_t, audit::AuditResult> finished,
             std::optional<audit::SiteAuditData> site);

  /// The finished record of the loop's page `index`, handed over once; none when the page
  /// is to be audited.
  std::optional<audit::AuditResult> TakeFinished(size_t index);
  size_t FinishedCount() const { return finishedCount_; }
  /// Writes the page's record; a failure is shown once as a warning and the run goes on.
  void RecordPage(size_t index, const audit::AuditResult& page);

  const std::optional<audit::SiteAuditData>& KnownSite() const { return site_; }
  void RecordSite(const audit::SiteAuditData& site);

 private:
  void warnOnce(const std::string& what);

  std::string reportDir_;
  size_t firstPosition_;
  std::map<size_t, audit::AuditResult> finished_;
  size_t finishedCount_;
  std::optional<audit::SiteAuditData> site_;
  bool warned_ = false;
};

}  // namespace kwa::journal
