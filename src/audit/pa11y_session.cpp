#include "audit/pa11y_session.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "audit/browser_cookies.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::audit {

const std::string& Pa11ySessionScript() {
  static const std::string script = R"JS('use strict';
// Runs pa11y on one page with a session: cookies set in the browser scoped to their domains,
// headers added only to requests for the site's own hosts. Reads its settings from the JSON
// file named by its one argument and prints pa11y's issues as a JSON list.
const fs = require('fs');
const path = require('path');

async function main() {
  const cfg = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const pa11y = require(cfg.pa11y);
  const puppeteer = require(require.resolve('puppeteer', {paths: [cfg.pa11y]}));
  const browser = await puppeteer.launch(cfg.launch);
  try {
    const page = await browser.newPage();
    if (cfg.cookies.length > 0) await page.setCookie(...cfg.cookies);
    const names = Object.keys(cfg.headers);
    if (names.length > 0) {
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        if (request.isInterceptResolutionHandled()) return;
        let host = '';
        try {
          host = new URL(request.url()).hostname.toLowerCase();
        } catch (e) {
          host = '';
        }
        if (!cfg.hosts.includes(host)) {
          request.continue();
          return;
        }
        const headers = Object.assign({}, request.headers());
        for (const name of names) headers[name.toLowerCase()] = cfg.headers[name];
        request.continue({headers});
      });
    }
    const results = await pa11y(cfg.url, {browser, page});
    process.stdout.write(JSON.stringify(results.issues) + '\n');
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  process.stderr.write('pa11y: ' + (error && error.message ? error.message : String(error)) + '\n');
  process.exit(1);
});
)JS";
  return script;
}

Result<std::string> Pa11yPackageFolder() {
  const std::string program = platform::LookPath("pa11y");
  if (program.empty()) return Fail("pa11y is not installed");
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(program, ec);
  if (ec) return Fail("cannot follow " + program + ": " + ec.message());
  // npm links the program to bin/pa11y.js inside the package: the nearest folder above it
  // with a package.json is the package.
  for (auto dir = real.parent_path(); !dir.empty() && dir != dir.root_path();
       dir = dir.parent_path()) {
    if (platform::Exists((dir / "package.json").string()) &&
        platform::Exists((dir / "lib" / "pa11y.js").string())) {
      return dir.string();
    }
  }
  return Fail("the pa11y package was not found beside " + real.string());
}

std::string Pa11ySessionSettings(const std::string& url, const std::string& package,
                                 const BrowserSetup& browser, const config::Session& session) {
  nlohmann::json launch = nlohmann::json::object();
  if (!browser.Chromium.empty()) launch["executablePath"] = browser.Chromium;
  nlohmann::json args = nlohmann::json::array();
  if (browser.Root) args.push_back("--no-sandbox");
  args.push_back("--disable-gpu");
  args.push_back("--disable-dev-shm-usage");
  launch["args"] = std::move(args);
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& h : session.RevealPlainHeaders()) headers[h.Name] = h.Value;
  return nlohmann::json{{"url", url},
                        {"pa11y", package},
                        {"launch", std::move(launch)},
                        {"cookies", BrowserCookies(session, url)},
                        {"headers", std::move(headers)},
                        {"hosts", session.Hosts()}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kwa::audit
