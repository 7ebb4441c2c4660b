#include "pipeline/history_step.h"

#include <filesystem>

#include "platform/console.h"
#include "platform/files.h"

namespace kwa::pipeline {

std::string DefaultHistoryAddress(const std::string& reportDir) {
  const auto root = std::filesystem::path(platform::AbsolutePath(reportDir)).parent_path();
  return "sqlite:" + (root / "history.sqlite").string();
}

SiteHistory SiteHistory::Open(const HistoryChoice& choice, const std::string& reportDir) {
  SiteHistory h;
  h.choice_ = choice;
  if (choice.Off) return h;
  const std::string address =
      choice.Address.empty() ? DefaultHistoryAddress(reportDir) : choice.Address;
  auto store = history::Store::Open(address);
  if (!store) {
    console::Warn("History not recorded: " + store.error().Message);
    return h;
  }
  h.store_ = std::move(*store);
  return h;
}

void SiteHistory::ReadTrend(report::SiteReport& report) {
  if (!store_) return;
  auto trend = store_->TrendOf(report, meta(history::RunKind::Run));
  if (!trend) {
    console::Warn("History trend not read: " + trend.error().Message);
    return;
  }
  report.History = std::move(*trend);
}

void SiteHistory::Record(const report::SiteReport& report, history::RunKind kind,
                         std::string results) {
  if (!store_) return;
  history::RunMeta meta = this->meta(kind);
  meta.ResultsText = std::move(results);
  if (auto written = store_->Write(report, meta, choice_.Keep); !written) {
    console::Warn("History not recorded: " + written.error().Message);
    return;
  }
  console::Ok("History     : " + store_->Shown() + " (" + std::string(history::RunKindName(kind)) +
              (report.Interrupted ? ", interrupted" : "") + ")");
}

history::RunMeta SiteHistory::meta(history::RunKind kind) const {
  history::RunMeta m;
  m.Kind = kind;
  m.Label = choice_.Label;
  m.Rev = history::RevisionFromEnvironment();
  return m;
}

history::RunKind KindOf(const report::SiteReport& report, bool resumed) {
  if (report.ShardCount > 1) return history::RunKind::Slice;
  return resumed ? history::RunKind::Resumed : history::RunKind::Run;
}

}  // namespace kwa::pipeline
