// The harness of the scripts beside it: opens a report page from a file in headless Chromium
// with every request elsewhere refused (the page must work with no network), runs the
// script's steps on it and prints what they saw as one JSON object, with the page's errors
// and refused requests under "errors".
//   explore(async (tab, seen) => { ... });  // argv: <page> <chromium>
"use strict";
const puppeteer = require("puppeteer-core");

async function run(steps) {
  const [page, chromium] = process.argv.slice(2);
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  const seen = {};
  try {
    const tab = await browser.newPage();
    const errors = [];
    tab.on("pageerror", (e) => errors.push(String(e)));
    await tab.setRequestInterception(true);
    tab.on("request", (r) => {
      if (r.url().startsWith("file://")) r.continue();
      else {
        errors.push("outside request: " + r.url());
        r.abort();
      }
    });
    await tab.goto("file://" + page, { waitUntil: "load" });
    await steps(tab, seen);
    seen.errors = errors;
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(seen) + "\n");
}

exports.explore = (steps) =>
  run(steps).catch((e) => {
    process.stderr.write(String(e && e.stack ? e.stack : e) + "\n");
    process.exit(1);
  });
