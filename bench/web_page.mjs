// The converter in the page against the POSIX build on the same machine: a userbase of RECORDS
// records (100,000 by default) converted with the defaults, ROUNDS times each (3 by default),
// the two taking turns after a warm-up of each. Timed from the key that starts the conversion
// to the end of the run: on the page until its terminal has shown everything and USERS.DAT is
// offered, for the POSIX build in the pseudo-terminal harness until it has exited. Both
// USERS.DAT files must be the same.
//
// node bench/web_page.mjs [RECORDS [ROUNDS]], after scripts/test-web.sh (the page, the dev
// build with build/bench/make_userbase and build/tests/pty_replay, web/node_modules).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  launchBrowser, openPage, runOnPage, runPosix, servePage, takeDownload, temporaryDirectory,
} from '../web/tests/browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const records = Number(process.argv[2] || 100000);
const rounds = Number(process.argv[3] || 3);
const work = temporaryDirectory('web-bench');
const userbase = path.join(work, 'USERS.QLM');
execFileSync(path.join(root, 'build/bench/make_userbase'), [String(records), userbase]);

const steps = [{ wait: '[YES]:' }, { key: 'Enter' }, { wait: '[NO]:' }, { key: 'Enter' },
               { wait: 'ESC to abort now' }, { key: 'Space' }];
const timeoutMs = 600000;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const { browser } = await launchBrowser();
const server = await servePage(path.join(root, 'build-web/page'));
const { page } = await openPage(browser, server.url);
const pageMs = [];
const posixMs = [];
let same = true;
for (let round = 0; round <= rounds; round++) {
  const web = await runOnPage(page, userbase, steps, timeoutMs);
  const posix = await runPosix(path.join(root, 'build/tests/pty_replay'),
                               path.join(root, 'build/qlmtovel'), userbase, web.replay);
  if (web.record.exitCode !== 0 || posix.exitCode !== 0) throw new Error('a run failed');
  if (round === 0) {
    const downloaded = await takeDownload(page);
    same = downloaded.equals(posix.target);
  } else {
    pageMs.push(web.afterLastKeyMs);
    posixMs.push(posix.afterLastKeyMs);
  }
  await page.click('#another');
}
await browser.close();
await server.close();
fs.rmSync(work, { recursive: true, force: true });

const pageMedian = median(pageMs);
const posixMedian = median(posixMs);
console.log(`${records} records, ${rounds} rounds, USERS.DAT ${same ? 'the same' : 'DIFFERENT'}`);
console.log(`page (chromium, xterm.js)       median ${pageMedian} ms   (${pageMs.join(', ')})`);
console.log(`POSIX build (pseudo-terminal)   median ${posixMedian} ms   (${posixMs.join(', ')})`);
console.log(`page/POSIX median ratio ${(pageMedian / posixMedian).toFixed(2)}`);
if (!same) process.exit(1);
