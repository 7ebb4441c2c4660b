// Looks at the trend drawings of a dashboard (index.html) in headless Chromium and prints what
// it saw as one JSON object; the C++ test that runs it holds the expectations.
//   node trend.js <index.html> <chromium>
// Steps: the panel's chart as laid out (its size against its section, its points and their
// tooltips); then the first page's details opened, with its sparklines as laid out.
"use strict";
const { explore } = require("./offline_page.js");

explore(async (tab, seen) => {
  seen.panel = await tab.$eval("section.trend", (s) => {
    const size = (el) => {
      const r = el.getBoundingClientRect();
      return { width: Math.round(r.width), height: Math.round(r.height), left: r.left, right: r.right };
    };
    const svg = size(s.querySelector("svg.trend-svg"));
    const section = size(s);
    return {
      chartWidth: svg.width,
      chartHeight: svg.height,
      inside: svg.left >= section.left && svg.right <= section.right,
      legend: Array.from(s.querySelectorAll(".trend-legend li")).map((li) => li.textContent),
      points: s.querySelectorAll("svg.trend-svg circle").length,
      lastTitle: Array.from(s.querySelectorAll("svg.trend-svg circle title")).pop().textContent,
      names: Array.from(s.querySelectorAll("svg.trend-svg > text"))
        .map((t) => t.firstChild.textContent)
        .filter((t) => !/^\d+$/.test(t)),
    };
  });
  seen.sparksHiddenBefore = await tab.$eval("tbody.page", (b) =>
    Array.from(b.querySelectorAll("svg.spark")).every((s) => s.getBoundingClientRect().width === 0));
  await tab.click("tbody.page button.toggle");
  seen.sparks = await tab.$eval("tbody.page", (b) =>
    Array.from(b.querySelectorAll("svg.spark")).map((s) => {
      const r = s.getBoundingClientRect();
      return { width: Math.round(r.width), height: Math.round(r.height) };
    }));
});
