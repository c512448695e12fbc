// The converter in the page against the release build on the same machine, each as a whole: a
// userbase of RECORDS records (100,000 by default) converted with the defaults, ROUNDS times
// each (7 by default) after a warm-up of each, in pairs whose order switches every round.
//
// - The page (chromium, the form set to --batch, the same answers as the release build's): from
//   the pick of the file to the saved USERS.DAT, whole, in the download folder. Where its time
//   goes comes from the page's own marks: reading the file, starting the module (made ahead
//   while the page waits), converting (until the terminal has shown it all), handing the bytes
//   to the download, and the browser saving them.
// - The release build (build-release/qlmtovel, preset release): `qlmtovel --batch -- USERBASE
//   USERS.DAT`, from the start of the process to its exit, output to /dev/null.
// Every file (the userbase, both USERS.DAT, the browser's profile) lies in a tmpfs folder
// (/dev/shm). Each pair gives a ratio, page over release; the median and the spread of the
// ratios are the result. Both USERS.DAT files must be the same.
//
// node bench/web_page.mjs [RECORDS [ROUNDS]], after scripts/test-web.sh (the page, the dev
// build's build/bench/make_userbase, web/node_modules) and the release preset's build.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTmpfs = '/dev/shm';
if (!process.env.QLM_NO_TMPFS) process.env.TMPDIR = kTmpfs;  // the browser's profile and downloads too (os.tmpdir)
const {
  launchBrowser, openPage, servePage, takeDownload, temporaryDirectory, until,
} = await import('../web/tests/browser.mjs');

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const records = Number(process.argv[2] || 100000);
const rounds = Number(process.argv[3] || 7);
const release = path.join(root, 'build-release/qlmtovel');
for (const needed of [release, path.join(root, 'build/bench/make_userbase'),
                      path.join(root, 'build-web/page/index.html')]) {
  if (!fs.existsSync(needed)) throw new Error(`${needed} is missing: build it first`);
}
const work = temporaryDirectory('web-bench');
const userbase = path.join(work, 'USERS.QLM');
execFileSync(path.join(root, 'build/bench/make_userbase'), [String(records), userbase]);
const timeoutMs = 600000;

const { browser } = await launchBrowser();
const server = await servePage(path.join(root, 'build-web/page'));
const { page } = await openPage(browser, server.url);
await page.click('#options summary');
await page.click('#batch');
const kBatchLine = 'qlmtovel --batch -- USERBASE USERS.DAT';
if (await page.$eval('#command-line', (e) => e.textContent) !== kBatchLine) {
  throw new Error('the form did not take --batch');
}

// One whole run on the page: the pick to the saved file, with the page's marks.
async function pageRun() {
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
  const bytes = await takeDownload(page);
  const savedMs = performance.now();
  await page.click('#another');
  return { ms: savedMs - startMs, bytes, saveMs: savedMs - offeredMs, ...record.timings };
}

function releaseRun() {
  const target = path.join(work, 'USERS.DAT');
  fs.rmSync(target, { force: true });
  const startMs = performance.now();
  const result = spawnSync(release, ['--batch', '--', userbase, target], { stdio: 'ignore' });
  const ms = performance.now() - startMs;
  if (result.status !== 0) throw new Error(`the release build ended with ${result.status}`);
  return { ms, bytes: fs.readFileSync(target) };
}

const pairs = [];
const warmPage = await pageRun();
const warmRelease = releaseRun();
const same = warmPage.bytes.equals(warmRelease.bytes);
for (let round = 0; round < rounds; round++) {
  let web;
  let native;
  if (round % 2 === 0) {
    web = await pageRun();
    native = releaseRun();
  } else {
    native = releaseRun();
    web = await pageRun();
  }
  pairs.push({ web, native, ratio: web.ms / native.ms });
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
console.log(`${records} records, ${rounds} pairs, USERS.DAT ${same ? 'the same' : 'DIFFERENT'}`);
console.log('pair  first    page ms  release ms  ratio   read  start  convert  hand-over  save');
pairs.forEach(({ web, native, ratio }, index) => {
  console.log(`${String(index + 1).padStart(4)}  ${index % 2 === 0 ? 'page   ' : 'release'}` +
              `${ms(web.ms).padStart(9)}${ms(native.ms).padStart(12)}${ratio.toFixed(2).padStart(7)}` +
              `${ms(web.readMs).padStart(7)}${ms(web.startMs).padStart(7)}` +
              `${ms(web.convertMs).padStart(9)}${ms(web.handOverMs).padStart(11)}` +
              `${ms(web.saveMs).padStart(6)}`);
});
const ratios = pairs.map((pair) => pair.ratio);
const part = (name) => ms(median(pairs.map((pair) => pair.web[name])));
console.log(`page/release ratio: median ${median(ratios).toFixed(2)}, spread ` +
            `${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}`);
console.log(`medians: page ${ms(median(pairs.map((p) => p.web.ms)))} ms, release ` +
            `${ms(median(pairs.map((p) => p.native.ms)))} ms; the page's parts: read ${part('readMs')}, ` +
            `start ${part('startMs')}, convert ${part('convertMs')}, hand-over ` +
            `${part('handOverMs')}, save ${part('saveMs')} ms`);
if (!same) process.exit(1);
