// The converter in the page against the release build on the same machine, each as a whole: a
// userbase of RECORDS records (100,000 by default) converted with the defaults, ROUNDS times
// each (7 by default) after a warm-up of each, in pairs whose order switches every round.
//
// - The page (chromium, the form set to --batch, the same answers as the release build's): from
//   the pick of the file to the saved USERS.DAT, whole, in the download folder, twice a round:
//   with the page already open, and from a new tab (its load and the module's compiling
//   counted). Where the time of the open page goes comes from its own marks: reading the file,
//   starting the module and converting (one part: the page's start mark is set before the
//   module is ready, so the module's start is counted where it happens, in the conversion),
//   handing the bytes to the download, and the browser saving them.
// - The release build (build-release/qlmtovel, preset release): `qlmtovel --batch -- USERBASE
//   USERS.DAT`, output to /dev/null, timed as its own process by build/bench/timed_run, a small
//   parent: node's own process grows with the page's bytes, and each fork of it would be timed
//   too.
// Every file (the userbase, both USERS.DAT, the browser's profile and downloads) lies in one
// folder of its own in tmpfs (/dev/shm), removed at the end whatever happens. Each pair gives a
// ratio, page over release; the median and the spread of the ratios are the result. Every
// USERS.DAT must be the release build's first one, compared as it comes and not kept.
//
// node bench/web_page.mjs [RECORDS [ROUNDS]], after scripts/test-web.sh (the page, the dev
// build's build/bench/make_userbase and timed_run, web/node_modules) and the release preset's
// build.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTmpfs = '/dev/shm';
// One folder for all of it, the browser's profile and downloads too (os.tmpdir), removed at the
// end: a run leaves nothing behind in memory.
const own = fs.mkdtempSync(path.join(process.env.QLM_NO_TMPFS ? (process.env.TMPDIR || '/tmp') : kTmpfs,
                                     'qlmtovel-web-bench-'));
process.env.TMPDIR = own;
process.on('exit', () => fs.rmSync(own, { recursive: true, force: true }));
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(130));
const {
  launchBrowser, openPage, servePage, takeDownload, temporaryDirectory, until,
} = await import('../web/tests/browser.mjs');

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const records = Number(process.argv[2] || 100000);
const rounds = Number(process.argv[3] || 7);
const release = path.join(root, 'build-release/qlmtovel');
const timedRun = path.join(root, 'build/bench/timed_run');
for (const needed of [release, timedRun, path.join(root, 'build/bench/make_userbase'),
                      path.join(root, 'build-web/page/index.html')]) {
  if (!fs.existsSync(needed)) throw new Error(`${needed} is missing: build it first`);
}
const work = temporaryDirectory('web-bench');
const userbase = path.join(work, 'USERS.QLM');
execFileSync(path.join(root, 'build/bench/make_userbase'), [String(records), userbase]);
const timeoutMs = 600000;

const { browser } = await launchBrowser();
const server = await servePage(path.join(root, 'build-web/page'));
const kBatchLine = 'qlmtovel --batch -- USERBASE USERS.DAT';

// A tab with the page loaded and its form set to --batch.
async function openBatchPage() {
  const { page } = await openPage(browser, server.url);
  await page.click('#options summary');
  await page.click('#batch');
  if (await page.$eval('#command-line', (e) => e.textContent) !== kBatchLine) {
    throw new Error('the form did not take --batch');
  }
  return page;
}

const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
let expected = null;  // the digest of the release build's first USERS.DAT
let allSame = true;
function check(bytes) {
  if (expected === null) expected = digest(bytes);
  else if (digest(bytes) !== expected) allSame = false;
}

// One whole run on `page`: the pick to the saved file, with the page's marks.
async function pageRun(page) {
  const before = await page.evaluate(() => window.qlmtovelPage.runs.length);
  const picker = await page.$('#userbase');
  const startMs = performance.now();
  await picker.uploadFile(userbase);
  const record = await until('the end of the run', () => page.evaluate((count) => {
    const runs = window.qlmtovelPage.runs;
    return runs.length > count ? runs[runs.length - 1] : null;
  }, before), timeoutMs);
  if (record.exitCode !== 0) throw new Error(`the page's run ended with ${record.exitCode}`);
  const offeredMs = performance.now();
  check(await takeDownload(page));
  const savedMs = performance.now();
  await page.click('#another');
  const t = record.timings;
  return { ms: savedMs - startMs, readMs: t.readMs, convertMs: t.startMs + t.convertMs,
           handOverMs: t.handOverMs, saveMs: savedMs - offeredMs };
}

// From a new tab: its opening, the page's load, the form, the pick, the saved file.
async function newTabRun() {
  const startMs = performance.now();
  const page = await openBatchPage();
  const run = await pageRun(page);
  const ms = performance.now() - startMs;
  await page.close();
  return { ...run, ms };
}

function releaseRun() {
  const target = path.join(work, 'USERS.DAT');
  fs.rmSync(target, { force: true });
  const [wallMs, , , status] = execFileSync(timedRun, [release, '--batch', '--', userbase, target])
    .toString().trim().split(' ').map(Number);
  if (status !== 0) throw new Error(`the release build ended with ${status}`);
  check(fs.readFileSync(target));
  fs.rmSync(target, { force: true });
  return { ms: wallMs };
}

const page = await openBatchPage();
releaseRun();  // the warm-up, and the USERS.DAT every other one is held against
await pageRun(page);
await newTabRun();
const pairs = [];
const tabPairs = [];
for (let round = 0; round < rounds; round++) {
  const inTurn = async (pageSide) => {
    if (round % 2 === 0) {
      const web = await pageSide();
      return { web, native: releaseRun() };
    }
    const native = releaseRun();
    return { web: await pageSide(), native };
  };
  const open = await inTurn(() => pageRun(page));
  pairs.push({ ...open, ratio: open.web.ms / open.native.ms,
               own: (open.web.convertMs + open.web.handOverMs) / open.native.ms });
  const tab = await inTurn(newTabRun);
  tabPairs.push({ ...tab, ratio: tab.web.ms / tab.native.ms });
}
await browser.close();
await server.close();
fs.rmSync(work, { recursive: true, force: true });

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${Math.round(value)}`;
console.log(`${records} records, ${rounds} pairs of each kind, USERS.DAT ` +
            `${allSame ? 'the same every time' : 'DIFFERENT'}`);
console.log('pair  first    page ms  release ms  ratio   read  start+convert  hand-over  save' +
            '  new tab ms  ratio');
pairs.forEach(({ web, native, ratio }, index) => {
  const tab = tabPairs[index];
  console.log(`${String(index + 1).padStart(4)}  ${index % 2 === 0 ? 'page   ' : 'release'}` +
              `${ms(web.ms).padStart(9)}${ms(native.ms).padStart(12)}${ratio.toFixed(2).padStart(7)}` +
              `${ms(web.readMs).padStart(7)}${ms(web.convertMs).padStart(15)}` +
              `${ms(web.handOverMs).padStart(11)}${ms(web.saveMs).padStart(6)}` +
              `${ms(tab.web.ms).padStart(12)}${tab.ratio.toFixed(2).padStart(7)}`);
});
const spread = (values) => `median ${median(values).toFixed(2)} (${Math.min(...values).toFixed(2)}-` +
                           `${Math.max(...values).toFixed(2)})`;
const part = (name) => ms(median(pairs.map((pair) => pair.web[name])));
console.log(`pick to saved file / release run, the page open: ${spread(pairs.map((p) => p.ratio))}`);
console.log(`pick to saved file / release run, from a new tab: ${spread(tabPairs.map((p) => p.ratio))}`);
console.log(`the page's own work (start, conversion, hand-over) / release run: ` +
            `${spread(pairs.map((p) => p.own))}, goal <= 2.00`);
console.log(`medians: page ${ms(median(pairs.map((p) => p.web.ms)))} ms, new tab ` +
            `${ms(median(tabPairs.map((p) => p.web.ms)))} ms, release ` +
            `${ms(median(pairs.map((p) => p.native.ms)))} ms; the page's parts: read ` +
            `${part('readMs')}, start+convert ${part('convertMs')}, hand-over ` +
            `${part('handOverMs')}, save ${part('saveMs')} ms`);
if (!allSame) process.exit(1);
