#include "report/pdf_printer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "audit/browser_setup.h"
#include "audit/json_fields.h"
#include "platform/base64.h"
#include "platform/devtools_pipe.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "report/pdf_internal.h"

namespace kwa::report {
namespace {

using Clock = platform::DevToolsPipe::Clock;
using audit::json::Text;
using nlohmann::json;

/// How long a kept browser may take to start and answer, within a print's own limit. One that
/// takes longer is given up for fresh browsers, which print without the protocol.
constexpr std::chrono::seconds kLaunchLimit{30};

/// A limit in whole seconds, for messages.
std::string secondsText(std::chrono::milliseconds d) {
  return std::to_string(d.count() / 1000) + "s";
}

}  // namespace

/// The kept browser: the process, its pipe, and the temporary folder its profile lives in.
struct PdfPrinter::Kept {
  audit::ToolTemp Temp;
  platform::DevToolsPipe Pipe;
  platform::Child Browser;

  Kept(audit::ToolTemp t, platform::DevToolsPipe p) : Temp(std::move(t)), Pipe(std::move(p)) {}
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;

  ~Kept() {
    // Asked to close first, so it removes its own profile; the group is ended in any case.
    if (Browser.Running()) {
      (void)Pipe.Call("Browser.close", json::object(), "", Clock::now() + std::chrono::seconds(2));
    }
    Browser.Stop();
  }

  static Result<std::unique_ptr<Kept>> Launch(const std::string& chrome,
                                              Clock::time_point deadline) {
    auto pipe = platform::DevToolsPipe::Open();
    if (!pipe) return std::unexpected(pipe.error());
    auto kept = std::make_unique<Kept>(audit::MakeToolTemp("web_audit_chrome_"), std::move(*pipe));
    platform::RunOptions opts;
    opts.Env = kept->Temp.Env();
    opts.PassFDs = kept->Pipe.ChildFds();
    auto started = platform::Start(
        chrome,
        {"--headless", "--disable-gpu", "--no-sandbox", "--remote-debugging-pipe", "--no-first-run",
         "--run-all-compositor-stages-before-draw", "about:blank"},
        opts);
    kept->Pipe.CloseChildEnd();
    if (!started) return std::unexpected(started.error());
    kept->Browser = std::move(*started);
    // The first answer shows the browser is up and speaking the protocol.
    if (auto v = kept->Pipe.Call("Browser.getVersion", json::object(), "", deadline); !v) {
      return std::unexpected(v.error());
    }
    return kept;
  }
};

PdfPrinter::PdfPrinter(std::string chromeBin) : chrome_(std::move(chromeBin)) {}

PdfPrinter::~PdfPrinter() = default;

Status PdfPrinter::Print(const std::string& input, const std::string& output, int budgetMs,
                         std::chrono::milliseconds watchdog) {
  if (freshOnly_) return detail::PrintToPDF(chrome_, input, output, budgetMs, watchdog);
  const auto deadline = Clock::now() + watchdog;
  const std::string timedOut = "no result after " + secondsText(watchdog) + ", Chrome was stopped";

  if (!kept_) {
    auto launched = Kept::Launch(chrome_, std::min(deadline, Clock::now() + kLaunchLimit));
    if (!launched) {
      // This browser cannot be kept (or not here): every print gets a fresh one, as before.
      freshOnly_ = true;
      return detail::PrintToPDF(chrome_, input, output, budgetMs, watchdog);
    }
    kept_ = std::move(*launched);
  }

  platform::DevToolsPipe& pipe = kept_->Pipe;
  std::string target;
  auto printed = [&]() -> Result<std::string> {
    auto created = pipe.Call("Target.createTarget", {{"url", "about:blank"}}, "", deadline);
    if (!created) return std::unexpected(created.error());
    target = Text(*created, "targetId");
    auto attached =
        pipe.Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, "", deadline);
    if (!attached) return std::unexpected(attached.error());
    const std::string session = Text(*attached, "sessionId");
    if (auto e = pipe.Call("Page.enable", json::object(), session, deadline); !e) {
      return std::unexpected(e.error());
    }
    auto nav = pipe.Call("Page.navigate", {{"url", detail::FileAddress(input)}}, session, deadline);
    if (!nav) return std::unexpected(nav.error());
    if (std::string error = Text(*nav, "errorText"); !error.empty()) {
      return Fail("could not open " + input + ": " + error);
    }
    if (auto load = pipe.WaitForEvent("Page.loadEventFired", session, deadline); !load) {
      return std::unexpected(load.error());
    }
    // What a print to file does with its time budget: the page's timers and animations run on
    // virtual time, fast, until the budget is spent. A Lighthouse report animates its score
    // gauges after load; printed at once it would show them half drawn.
    if (auto v = pipe.Call("Emulation.setVirtualTimePolicy",
                           {{"policy", "pauseIfNetworkFetchesPending"}, {"budget", budgetMs}},
                           session, deadline);
        !v) {
      return std::unexpected(v.error());
    }
    if (auto spent = pipe.WaitForEvent("Emulation.virtualTimeBudgetExpired", session, deadline);
        !spent) {
      return std::unexpected(spent.error());
    }
    // The settings of a headless print to file: no header or footer, backgrounds printed,
    // the page's own @page size honoured, Letter paper otherwise.
    auto pdf = pipe.Call("Page.printToPDF",
                         {{"displayHeaderFooter", false},
                          {"printBackground", true},
                          {"preferCSSPageSize", true},
                          {"paperWidth", 8.5},
                          {"paperHeight", 11}},
                         session, deadline);
    if (!pdf) return std::unexpected(pdf.error());
    auto data = pdf->find("data");
    if (data == pdf->end() || !data->is_string()) return Fail("no document in the answer");
    auto bytes = platform::Base64Decode(data->get_ref<const std::string&>());
    if (!bytes) return Fail("unreadable document in the answer");
    return std::move(*bytes);
  }();

  if (!printed) {
    const bool late = Clock::now() >= deadline;
    kept_.reset();  // a browser that failed once is not trusted with the next print
    if (late) return Fail(timedOut);
    // Stopped by an interrupt: no fresh browser is started in its place.
    if (platform::Interrupted()) return std::unexpected(printed.error());
    freshOnly_ = true;
    return detail::PrintToPDF(chrome_, input, output, budgetMs, watchdog);
  }
  // The tab goes; a failure to close it only costs memory until the browser ends.
  (void)pipe.Call("Target.closeTarget", {{"targetId", target}}, "", deadline);
  return platform::WriteFile(output, *printed, 0644);
}

}  // namespace kwa::report
