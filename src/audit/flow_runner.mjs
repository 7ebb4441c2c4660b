// Replays one recording of the browser's recorder on one device under Lighthouse's user-flow
// mode. Compiled into the program and written, with its settings, into a private folder for
// each replay; run as `node flow_runner.mjs SETTINGS.json`.
//
// The settings (written by audit/flow_runner.cpp):
//   modules      the folder of the global Node modules (`npm root -g`): ES modules ignore
//                NODE_PATH, so lighthouse, @puppeteer/replay and puppeteer-core are imported
//                from there by path
//   recording    the recording's JSON text; title the name it goes by when it has none
//   plan         the measurements, in order: {mode, first, last, name}, the Recorder steps
//                1-based and inclusive (a snapshot is taken after its `last`)
//   device       "mobile" or "desktop"; categories the Lighthouse categories to score
//   stepTimeout  milliseconds a step may take, unless the recording sets its own
//   limit        milliseconds the whole replay may take: then the replay ends where it is,
//                the measurement in progress failed (the program's own limit comes later,
//                and ends the script without a manifest)
//   browser      {port} of a browser already running (the session's), or {executablePath,
//                args} of one to start headless
//   disableStorageReset  keep the browser's cookies and storage (a session is in them)
//   outBase      where the reports go: <outBase>.flow.report.html and .json, and
//                <outBase>.step<N>.report.html for each measured step (N 1-based in the plan)
//
// Prints one line of JSON on stdout, the manifest:
//   {"steps": [{"state": "measured"|"failed"|"notRun", "result": <index in the flow
//    report's steps, measured only>}], "failedAt": <1-based Recorder step, 0 when none>,
//    "failedType": <its type>, "error": <what went wrong, "" when nothing>,
//    "flowReport": <whether the flow report files were written>}
// It exits 0 whenever it printed the manifest, a failed replay included.
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

/// The entry point of a global package as `import` would take it: its export for the import
/// condition, else its main file.
function entryOf(modules, name) {
  const folder = path.join(modules, ...name.split('/'));
  let pkg;
  try {
    pkg = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
  } catch (e) {
    throw new Error(`${name} is not installed in ${modules} (run scripts/setup.sh)`);
  }
  let entry = pkg.main || 'index.js';
  let dot = pkg.exports && (typeof pkg.exports === 'string' ? pkg.exports : pkg.exports['.']);
  if (dot && typeof dot === 'object' && dot.import !== undefined) dot = dot.import;
  if (dot && typeof dot === 'object' && dot.default !== undefined) dot = dot.default;
  if (typeof dot === 'string') entry = dot;
  return pathToFileURL(path.join(folder, entry)).href;
}

/// The first line of an error's message: puppeteer adds call logs below it.
function messageOf(error) {
  const text = error && error.message ? error.message : String(error);
  const line = text.split('\n')[0].trim();
  return line.length > 500 ? line.slice(0, 500) + '…' : line;
}

// A measurement the replay abandoned (a navigation whose step failed) may still reject once its
// browser is gone; the manifest already says it failed.
process.on('unhandledRejection', () => {});

/// Runs one of Lighthouse's calls, its failure told apart from the Recorder step's own.
async function lighthouseDoes(what, call) {
  try {
    await call();
  } catch (e) {
    throw new Error(`Lighthouse could not ${what}: ${messageOf(e)}`);
  }
}

async function main() {
  const cfg = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const manifest = {
    steps: cfg.plan.map(() => ({state: 'notRun'})),
    failedAt: 0,
    failedType: '',
    error: '',
    flowReport: false,
  };
  const print = () => process.stdout.write(JSON.stringify(manifest) + '\n');
  /// Ends the replay at the first measurement not yet taken: it fails, the later ones stay
  /// not run.
  const fail = (stepIndex, stepType, error) => {
    if (manifest.error) return;  // the first failure is the one that ended the replay
    manifest.error = messageOf(error);
    const open = manifest.steps.findIndex((s) => s.state !== 'measured');
    // With every measurement taken, what failed was the reports, not a Recorder step.
    if (open < 0) return;
    manifest.steps[open] = {state: 'failed'};
    manifest.failedAt = stepIndex;
    manifest.failedType = stepType;
  };

  let extension = null;
  let browser = null;
  const owned = !cfg.browser.port;
  // Ended here rather than by the program: its limit ends the script at once, and a browser
  // of our own would outlive it (puppeteer starts it in a process group of its own). Exiting
  // closes that browser.
  if (cfg.limit > 0) {
    setTimeout(() => {
      fail(extension ? extension.index : 0, extension ? extension.type : '',
           new Error(`the replay did not end within ${Math.round(cfg.limit / 1000)} s`));
      print();
      process.exit(0);
    }, cfg.limit).unref();
  }

  let replay, puppeteer, lighthouse;
  try {
    replay = await import(entryOf(cfg.modules, '@puppeteer/replay'));
    puppeteer = (await import(entryOf(cfg.modules, 'puppeteer-core'))).default;
    lighthouse = await import(entryOf(cfg.modules, 'lighthouse'));
  } catch (e) {
    fail(0, '', e);
    print();
    return;
  }

  let recording;
  try {
    const data = JSON.parse(cfg.recording);
    if (data && typeof data === 'object' && typeof data.title !== 'string') data.title = cfg.title;
    recording = replay.parse(data);
  } catch (e) {
    fail(0, '', new Error('the recording cannot be replayed: ' + messageOf(e)));
    print();
    return;
  }

  try {
    // No viewport of puppeteer's own: the device is Lighthouse's emulation, as on the
    // command line.
    browser = owned
      ? await puppeteer.launch({
          executablePath: cfg.browser.executablePath,
          headless: true,
          args: cfg.browser.args,
          defaultViewport: null,
        })
      : await puppeteer.connect({
          browserURL: `http://127.0.0.1:${cfg.browser.port}`,
          defaultViewport: null,
        });
  } catch (e) {
    fail(0, '', new Error('the browser did not start: ' + messageOf(e)));
    print();
    return;
  }

  let flow;
  try {
    const page = (owned ? null : (await browser.pages())[0]) || (await browser.newPage());
    const flags = {onlyCategories: cfg.categories};
    if (cfg.disableStorageReset) flags.disableStorageReset = true;
    flow = await lighthouse.startFlow(page, {
      // Mobile is Lighthouse's default configuration; the screen is emulated as each
      // configuration has it.
      config: cfg.device === 'desktop' ? lighthouse.desktopConfig : undefined,
      flags,
      name: recording.title,
    });

    /// Starts and ends Lighthouse's measurements where the plan puts them. The Recorder
    /// steps are counted here, every step of the recording included, so the plan's numbers
    /// are the recording's own.
    class PlannedFlowExtension extends replay.PuppeteerRunnerExtension {
      index = 0;
      type = '';
      running = null;

      async beforeEachStep(step, recordingFlow) {
        this.index += 1;
        this.type = step.type;
        await super.beforeEachStep?.(step, recordingFlow);
        const k = cfg.plan.findIndex(
          (p) => p.mode !== 'snapshot' && p.first === this.index,
        );
        if (k < 0) return;
        const p = cfg.plan[k];
        if (p.mode === 'navigation') {
          await lighthouseDoes('start the navigation', () => flow.startNavigation({name: p.name}));
        } else {
          await lighthouseDoes('start the timespan', () => flow.startTimespan({name: p.name}));
        }
        this.running = k;
      }

      async runStep(step, recordingFlow) {
        // The device is the run's: the recording's viewport would undo its emulation.
        if (step.type === replay.StepType.SetViewport) return;
        await super.runStep(step, recordingFlow);
      }

      async afterEachStep(step, recordingFlow) {
        if (this.running !== null && cfg.plan[this.running].last === this.index) {
          const k = this.running;
          if (cfg.plan[k].mode === 'navigation') {
            await lighthouseDoes('measure the navigation', () => flow.endNavigation());
          } else {
            await lighthouseDoes('measure the timespan', () => flow.endTimespan());
          }
          this.running = null;
          manifest.steps[k] = {state: 'measured'};
        }
        for (let k = 0; k < cfg.plan.length; ++k) {
          const p = cfg.plan[k];
          if (p.mode !== 'snapshot' || p.last !== this.index) continue;
          await lighthouseDoes('take the snapshot', () => flow.snapshot({name: p.name}));
          manifest.steps[k] = {state: 'measured'};
        }
        await super.afterEachStep?.(step, recordingFlow);
      }
    }

    extension = new PlannedFlowExtension(browser, page, {timeout: cfg.stepTimeout});
    const runner = await replay.createRunner(recording, extension);
    try {
      await runner.run();
    } catch (e) {
      fail(extension.index, extension.type, e);
    }
  } catch (e) {
    fail(0, '', e);
  }

  // What was measured is reported even when the replay ended early.
  if (flow && manifest.steps.some((s) => s.state === 'measured')) {
    try {
      const result = await flow.createFlowResult();
      fs.writeFileSync(cfg.outBase + '.flow.report.json', lighthouse.generateReport(result, 'json'));
      fs.writeFileSync(cfg.outBase + '.flow.report.html', lighthouse.generateReport(result, 'html'));
      manifest.flowReport = true;
      let r = 0;
      manifest.steps.forEach((s, k) => {
        if (s.state !== 'measured') return;
        s.result = r;
        const lhr = result.steps[r].lhr;
        fs.writeFileSync(`${cfg.outBase}.step${k + 1}.report.html`,
                         lighthouse.generateReport(lhr, 'html'));
        r += 1;
      });
    } catch (e) {
      if (!manifest.error) manifest.error = 'the flow report was not written: ' + messageOf(e);
      manifest.flowReport = false;
    }
  }

  try {
    if (owned) await browser.close();
    else await browser.disconnect();
  } catch (e) {
    // The browser is gone already; nothing of the replay is lost.
  }
  print();
}

main()
  .then(() => process.exit(0))
  .catch((error) => {
    process.stderr.write('flow: ' + messageOf(error) + '\n');
    process.exit(1);
  });
