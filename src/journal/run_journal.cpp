#include "journal/run_journal.h"

#include "journal/journal.h"
#include "platform/console.h"

namespace kwa::journal {

RunJournal::RunJournal(std::string reportDir, size_t firstPosition,
                       std::map<size_t, audit::AuditResult> finished,
                       std::optional<audit::SiteAuditData> site)
    : reportDir_(std::move(reportDir)),
      firstPosition_(firstPosition),
      finished_(std::move(finished)),
      finishedCount_(finished_.size()),
      site_(std::move(site)) {}

std::optional<audit::AuditResult> RunJournal::TakeFinished(size_t index) {
  auto it = finished_.find(index);
  if (it == finished_.end()) return std::nullopt;
  audit::AuditResult page = std::move(it->second);
  finished_.erase(it);
  return page;
}

void RunJournal::RecordPage(size_t index, const audit::AuditResult& page) {
  if (auto w = WritePage(reportDir_, firstPosition_ + index, page); !w) {
    warnOnce(w.error().Message);
  }
}

void RunJournal::RecordSite(const audit::SiteAuditData& site) {
  if (auto w = WriteSite(reportDir_, site); !w) warnOnce(w.error().Message);
}

void RunJournal::warnOnce(const std::string& what) {
  // One line is enough: the cause (a full disk, a removed folder) is the same for every page.
  if (warned_) return;
  warned_ = true;
  console::Warn("Could not write the page journal (this run cannot be resumed): " + what);
}

}  // namespace kwa::journal
