// Explores the Fix first view of a dashboard (index.html) in headless Chromium the way a person
// would and prints what it saw as one JSON object; the C++ test that runs it holds the
// expectations.
//   node fix_first.js <index.html> <chromium>
// Steps: the problems' order as loaded; a click on the Pages header (most first), another
// (fewest first); Severity; Savings; Rank; the tool, status and category filters; then, with
// the page filter hiding the first page, a problem opened and its link to that page clicked.
"use strict";
const { explore } = require("./offline_page.js");

explore(async (tab, seen) => {
  const order = () =>
    tab.$$eval("tbody.group", (bodies) =>
      bodies.filter((b) => !b.hidden).map((b) => b.querySelector("summary").textContent));
  const sortState = (key) =>
    tab.$eval(`button.gsort[data-key="${key}"]`, (b) => b.parentNode.getAttribute("aria-sort"));
  const header = (key) => `button.gsort[data-key="${key}"]`;

  seen.initial = await order();
  seen.initialSort = await sortState("rank");
  await tab.click(header("pages"));
  seen.pagesFirst = await order();
  seen.pagesSort = await sortState("pages");
  seen.rankSortAfter = await sortState("rank");
  await tab.click(header("pages"));
  seen.pagesSecond = await order();
  await tab.click(header("severity"));
  seen.severity = await order();
  await tab.click(header("savings"));
  seen.savings = await order();
  await tab.click(header("rank"));
  seen.rank = await order();

  await tab.select("#group-tool", "pa11y");
  seen.toolPa11y = await order();
  seen.shownText = await tab.$eval("#groups-shown", (e) => e.textContent);
  await tab.select("#group-tool", "");
  await tab.select("#group-status", "waived");
  seen.statusWaived = await order();
  await tab.select("#group-status", "new");
  seen.statusNew = await order();
  await tab.select("#group-status", "");
  await tab.select("#group-category", "performance");
  seen.categoryPerformance = await order();
  await tab.select("#group-category", "");

  // The first page is filtered out of the pages table; the third problem's link still
  // reaches it.
  await tab.type("#url-filter", "p1");
  const target = "https://site.example/p0";
  seen.pageHiddenBefore = await tab.$eval(`tbody.page[data-url="${target}"]`, (b) => b.hidden);
  const group = (await tab.$$("tbody.group"))[2];
  await (await group.$("summary")).click();
  seen.groupOpen = await group.$eval("details", (d) => d.open);
  seen.groupText = await group.$eval(".group-body", (d) => d.innerText);
  await (await group.$("a.page-link")).click();
  seen.afterLink = await tab.$eval(`tbody.page[data-url="${target}"]`, (b) => ({
    hidden: b.hidden,
    detailsHidden: b.rows[1].hidden,
    expanded: b.querySelector("button.toggle").getAttribute("aria-expanded"),
    focused: document.activeElement === b.querySelector("button.toggle"),
    urlFilter: document.getElementById("url-filter").value,
    shown: document.getElementById("shown").textContent,
  }));
  // A second click on a link to an open row leaves it open.
  await (await group.$("a.page-link")).click();
  seen.stillOpen = await tab.$eval(`tbody.page[data-url="${target}"]`, (b) => !b.rows[1].hidden);
});
