// Explores a dashboard of a run measured on two devices in headless Chromium and prints what
// it saw as one JSON object; the C++ test that runs it holds the expectations.
//   node devices.js <index.html> <chromium>
// Steps: the view as loaded; the Perf header clicked (ascending) and again (descending) side by
// side, then the desktop and mobile views chosen with the switch (the sort follows); a band
// filter in each view; the first page's cells, report links and details as each view shows them.
"use strict";
const { explore } = require("./offline_page.js");

explore(async (tab, seen) => {
  const visible = () =>
    tab.$$eval("tbody.page", (bodies) =>
      bodies.filter((b) => !b.hidden).map((b) => b.getAttribute("data-url")));
  const perfHeader = "#results th:nth-child(7) button.sort";
  // What the home page's Perf cell shows, as a person reads it.
  const perfCell = () =>
    tab.$eval("tbody.page[data-url$='/home'] td:nth-child(7)", (td) =>
      td.innerText.replace(/\s+/g, " ").trim());
  const state = async () => ({
    view: await tab.$eval("#results", (t) => t.getAttribute("data-view")),
    checked: await tab.$eval("input[name=device]:checked", (r) => r.value),
    sortOn: await tab.$eval(perfHeader, (b) => b.querySelector(".sort-on").textContent),
    perfSort: await tab.$eval("#results th:nth-child(7)", (th) => th.getAttribute("aria-sort")),
    order: await visible(),
    homePerf: await perfCell(),
  });
  const choose = async (label) => {
    const labels = await tab.$$(".device-switch label");
    for (const l of labels) {
      if ((await l.evaluate((e) => e.textContent.trim())) === label) {
        await l.click();
        return;
      }
    }
    throw new Error("no switch labelled " + label);
  };

  seen.switch = await tab.$eval(".device-switch", (f) => ({
    tag: f.tagName.toLowerCase(),
    legend: f.querySelector("legend").textContent,
    radios: Array.from(f.querySelectorAll("input[type=radio]")).map((r) => ({
      label: r.closest("label").textContent.trim(),
      value: r.value,
      checked: r.checked,
    })),
  }));
  seen.initial = await state();
  await tab.click(perfHeader);
  seen.gapAscending = await state();
  await tab.click(perfHeader);
  seen.gapDescending = await state();
  await choose("desktop");
  seen.desktop = await state();
  await choose("mobile");
  seen.mobile = await state();
  // The keyboard alone moves the switch: arrow keys step through a radio group.
  await tab.focus("input[name=device]:checked");
  await tab.keyboard.press("ArrowRight");
  seen.byKeyboard = await state();

  await choose("mobile");
  await tab.select("#band-perf", "green");
  seen.greenMobile = await visible();
  await choose("desktop");
  seen.greenDesktop = await visible();
  await choose("side by side");
  seen.greenEither = await visible();
  seen.shownText = await tab.$eval("#shown", (e) => e.textContent);
  await tab.select("#band-perf", "");

  const home = await tab.$("tbody.page[data-url$='/home']");
  seen.rowLinks = await home.evaluate((b) =>
    Array.from(b.rows[0].querySelectorAll("a.rpt")).map((a) => [a.textContent, a.getAttribute("href")]));
  await (await home.$("button.toggle")).click();
  seen.detailLinks = await home.evaluate((b) =>
    Array.from(b.rows[1].querySelectorAll(".reports a")).map((a) => a.getAttribute("href")));
  seen.detailsText = await home.evaluate((b) => b.rows[1].innerText);
  seen.cards = await tab.$$eval(".device-averages .cards", (rows) =>
    rows.map((r) => [r.getAttribute("data-device"),
      Array.from(r.querySelectorAll(".card .value")).map((v) => v.textContent.trim())]));
  seen.gaps = await tab.$eval(".device-averages .gaps", (p) => p.textContent.replace(/\s+/g, " ").trim());
});
