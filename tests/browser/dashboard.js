// Explores a dashboard (index.html) in headless Chromium the way a person would and prints
// what it saw as one JSON object; the C++ test that runs it holds the expectations.
//   node dashboard.js <index.html> <chromium>
// Steps: the page order as loaded; a click on the Perf header (ascending), another
// (descending); a URL filter; a band filter; the first row's details opened by a click on its
// Details button and closed again with Enter on the focused button.
"use strict";
const { explore } = require("./offline_page.js");

explore(async (tab, seen) => {
  const visible = () =>
    tab.$$eval("tbody.page", (bodies) =>
      bodies.filter((b) => !b.hidden).map((b) => b.getAttribute("data-url")));
  const perfHeader = "th:nth-child(7) button.sort";

  seen.initial = await visible();
  await tab.click(perfHeader);
  seen.perfAscending = await visible();
  await tab.click(perfHeader);
  seen.perfDescending = await visible();
  seen.perfSort = await tab.$eval("#results th:nth-child(7)", (th) => th.getAttribute("aria-sort"));

  await tab.type("#url-filter", "about");
  seen.filtered = await visible();
  seen.shownText = await tab.$eval("#shown", (e) => e.textContent);
  await tab.click("#url-filter", { clickCount: 3 });
  await tab.keyboard.press("Backspace");
  await tab.select("#band-perf", "green");
  seen.bandGood = await visible();
  await tab.select("#band-perf", "");

  // The first page in the original order: the site's home page.
  const first = await tab.evaluateHandle(
    (url) => document.querySelector(`tbody.page[data-url="${url}"]`),
    seen.initial[0]);
  seen.detailsHiddenBefore = await first.evaluate((b) => b.rows[1].hidden);
  const toggle = await first.$("button.toggle");
  await toggle.click();
  seen.expanded = await toggle.evaluate((b) => b.getAttribute("aria-expanded"));
  seen.detailsText = await first.evaluate((b) => (b.rows[1].hidden ? "" : b.rows[1].innerText));
  seen.reportLink = await first.evaluate((b) => b.rows[1].querySelector("a").getAttribute("href"));
  seen.safeName = await first.evaluate((b) =>
    b.rows[0].querySelector("a.rpt").getAttribute("href").replace(/^\.\//, "").replace(/\.report\.html$/, ""));
  await toggle.focus();
  await tab.keyboard.press("Enter");
  seen.closedByEnter = await first.evaluate((b) => b.rows[1].hidden);
});
