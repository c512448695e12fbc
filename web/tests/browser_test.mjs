// The converter's page in a real browser (Debian's chromium, or with QLM_BROWSER=firefox
// Debian's firefox-esr, headless): userbases picked with
// the file button or dropped on the page, the answers typed as keys into the page's terminal,
// USERS.DAT taken as the download. Every run is held against the POSIX build given the same
// bytes for the same keys in the pseudo-terminal harness: the same exit, the same 25 rows, the
// same colours and cursor, the same USERS.DAT, byte for byte. And no request may leave
// 127.0.0.1.
//
// node web/tests/browser_test.mjs, after the web and dev builds (scripts/test-web.sh does it
// all). QLM_WEB_PAGE, QLM_POSIX_PROGRAM, QLM_PTY_REPLAY, QLM_MAKE_USERBASE and
// QLM_WEB_ARTEFACTS name other places.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  engine, kSourceRecordSize, kTargetRecordSize, launchBrowser, openPage, requestsOffTheMachine,
  runOnPage, runPosix,
  screenRows, servePage, takeDownload, temporaryDirectory, until, writeAdversarialUserbase,
} from './browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageDir = process.env.QLM_WEB_PAGE || path.join(root, 'build-web/page');
const posixProgram = process.env.QLM_POSIX_PROGRAM || path.join(root, 'build/qlmtovel');
const ptyReplay = process.env.QLM_PTY_REPLAY || path.join(root, 'build/tests/pty_replay');
const makeUserbase = process.env.QLM_MAKE_USERBASE || path.join(root, 'build/bench/make_userbase');
const artefacts = path.join(process.env.QLM_WEB_ARTEFACTS ||
                           path.join(root, 'build-web/test-artefacts'), engine);

const work = temporaryDirectory('browser-test');
const userbases = {
  sample: path.join(root, 'sample/users.qlm'),
  adversarial: path.join(work, 'hostile names.qlm'),
  truncated: path.join(work, 'Müller, cut short.qlm'),
  large: path.join(work, 'LARGE.QLM'),
  // Named as an option is: the page must start the program with it as a path.
  optionLike: path.join(work, '--eall'),
  // Text of a whole number of records: no user record in it. Of words with no blank between
  // them, so that the names it shows end no wrapped row in a blank, which the two terminals'
  // rows would tell apart.
  text: path.join(work, 'notes.txt'),
  // The two paths the wrong way round: the USERS.DAT a first run made of 1781 users, a whole
  // number of userbase records; and files that say what they are.
  usersDat: path.join(work, 'USERS.DAT'),
  zip: path.join(work, 'users.zip'),
  zeros: path.join(work, 'zeros.qlm'),
};
fs.writeFileSync(userbases.text, 'Notes,not-a-userbase;'.repeat(3 * kSourceRecordSize)
  .slice(0, 3 * kSourceRecordSize));
fs.copyFileSync(userbases.sample, userbases.optionLike);
{
  const made = path.join(work, 'OLDUSERS.QLM');
  execFileSync(makeUserbase, ['1781', made, '3']);
  execFileSync(posixProgram, ['--batch', made, userbases.usersDat]);
  fs.rmSync(made);
  const zip = fs.readFileSync(userbases.sample).subarray(0, 2 * kSourceRecordSize);
  zip.write('PK\x03\x04', 0, 'latin1');
  fs.writeFileSync(userbases.zip, zip);
  fs.writeFileSync(userbases.zeros, Buffer.alloc(2 * kSourceRecordSize));
}
const kAdversarialRecords = 40;
writeAdversarialUserbase(userbases.adversarial, kAdversarialRecords);
writeAdversarialUserbase(userbases.truncated, 7, 10);  // seven records, then 10 bytes
// Long enough that a conversion takes a good second even on a fast machine.
const kLargeRecords = 100000;

const anywayQuestion = { wait: 'Convert it anyway [y/N]:' };
const firstQuestion = { wait: '[YES]:' };
const eallQuestion = { wait: '[NO]:' };
const startPrompt = { wait: 'ESC to abort now' };
const defaults = [firstQuestion, { key: 'Enter' }, eallQuestion, { key: 'Enter' }, startPrompt,
                  { key: 'Space' }];

const scenarios = [
  { label: 'the defaults', userbase: 'sample', steps: defaults, exitCode: 0,
    screenshot: 'web-finished-conversion.png' },
  {
    label: 'a default ACP name edited with Backspace, an é and a cursor key, EALL yes',
    userbase: 'adversarial',
    steps: [firstQuestion, { type: 'n' }, { wait: '[NOR]:' }, { type: 'ab' }, { key: 'Backspace' },
            { type: 'é' }, { key: 'ArrowUp' }, { type: 'z' }, { wait: '[NOR]:AéZ' }, { type: 'q' },
            { tones: 1 }, { key: 'Enter' }, eallQuestion, { type: 'y' }, startPrompt,
            { key: 'Space' }],
    exitCode: 0,
    // For the q alone: the cursor key enters nothing, so the z is the third. The q comes alone,
    // and Enter only once its tone has sounded (a tone is left out while more keys wait).
    tones: [[1000, 50]],
    drop: true,  // on the page, instead of the file button
    screenshot: 'web-finished-conversion-hostile-names.png',
  },
  { label: 'Esc at the first question', userbase: 'sample', steps: [firstQuestion, { key: 'Escape' }],
    exitCode: 1 },
  { label: 'Esc in the name editor', userbase: 'sample',
    steps: [firstQuestion, { type: 'N' }, { wait: '[NOR]:' }, { key: 'Backspace' }, { tones: 1 },
            { type: 'x' }, { key: 'Escape' }],
    exitCode: 1, tones: [[1000, 50]] },  // for the Backspace in the empty field
  { label: 'Esc at the EALL question', userbase: 'sample',
    steps: [firstQuestion, { key: 'Enter' }, eallQuestion, { key: 'Escape' }], exitCode: 1 },
  { label: 'Esc at the start prompt', userbase: 'adversarial',
    steps: [...defaults.slice(0, -1), { key: 'Escape' }], exitCode: 1 },
  { label: 'Ctrl-C in the name editor', userbase: 'sample',
    steps: [firstQuestion, { type: 'n' }, { wait: '[NOR]:' }, { type: 'q' }, { wait: '[NOR]:Q' },
            { ctrl: 'KeyC' }],
    exitCode: 255 },
  // Stopped at the opening, before any question.
  { label: 'a userbase that ends in a piece of a record: run-time stop', userbase: 'truncated',
    steps: [], exitCode: 100 },
  { label: 'a file that holds no user records, declined', userbase: 'text',
    steps: [anywayQuestion, { type: 'n' }], exitCode: 1 },
  { label: 'a file that holds no user records, converted anyway', userbase: 'text',
    steps: [anywayQuestion, { type: 'y' }, ...defaults], exitCode: 0 },
  { label: 'a USERS.DAT given as the userbase, declined with Enter', userbase: 'usersDat',
    steps: [{ wait: 'are the two paths the wrong way round?' }, anywayQuestion, { key: 'Enter' }],
    exitCode: 1 },
  { label: 'a zip archive, declined with Esc', userbase: 'zip',
    steps: [{ wait: 'it is a zip archive' }, anywayQuestion, { key: 'Escape' }], exitCode: 1 },
  { label: 'records of zero bytes, converted anyway', userbase: 'zeros',
    steps: [{ wait: 'records 1 to 2 are all zero bytes' }, anywayQuestion, { type: 'y' },
            ...defaults],
    exitCode: 0 },
];

let browser;
let requests;
let server;
let served;

before(async () => {
  for (const needed of [path.join(pageDir, 'index.html'), posixProgram, ptyReplay, makeUserbase]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: build the web and dev presets first`);
  }
  fs.mkdirSync(artefacts, { recursive: true });
  ({ browser, requests } = await launchBrowser());
  server = await servePage(pageDir);
  served = await openPage(browser, server.url);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// One run on the page and the same keys in the POSIX build; `page` shows the outcome after it.
// `background`: what the POSIX build's terminal answers when asked for its background colour.
async function compareRun(page, scenario, background = null) {
  const userbase = userbases[scenario.userbase];
  const web = await runOnPage(page, userbase, scenario.steps, undefined, scenario.drop);
  const posix = await runPosix(ptyReplay, posixProgram, userbase, web.replay, background);
  const label = `${scenario.label}: ${JSON.stringify(web.replay)}`;
  assert.equal(web.record.exitCode, scenario.exitCode, `${label}: the page's exit`);
  assert.deepEqual(web.record.tones, scenario.tones || [], `${label}: the tones`);
  assert.equal(posix.exitCode, scenario.exitCode, `${label}: the POSIX build's exit`);
  assert.deepEqual(web.rows, posix.rows, `${label}: the page's rows against the POSIX screen`);
  assert.deepEqual(web.cells, posix.cells, `${label}: the colours of the cells`);
  assert.equal(web.cursor, posix.cursor, `${label}: the cursor`);
  // The next step under the keyboard: the download, or starting over after a run that stopped.
  assert.equal(await page.evaluate(() => document.activeElement.id),
               scenario.exitCode === 0 ? 'download' : 'another', `${label}: the focus at the end`);
  const offered = await page.$eval('#offer', (element) => !element.hidden);
  const outcome = await page.$eval('#outcome', (element) => element.textContent);
  if (scenario.exitCode === 0) {
    assert.ok(offered, `${label}: USERS.DAT is offered`);
    const users = posix.target.length / kTargetRecordSize;
    assert.equal(outcome, `USERS.DAT holds ${users} ${users === 1 ? 'user' : 'users'}.`, label);
    const href = await page.$eval('#download', (link) => link.href);
    assert.match(href, /^blob:/, `${label}: the download is a real link to the page's own data`);
    const downloaded = await takeDownload(page);
    assert.ok(downloaded.equals(posix.target), `${label}: the downloaded USERS.DAT is the POSIX ` +
              `build's (${downloaded.length} bytes against ${posix.target.length})`);
  } else {
    assert.ok(!offered, `${label}: nothing is offered after a run that stopped`);
    assert.notEqual(outcome, '', `${label}: the page says why nothing is offered`);
  }
  return { web, posix };
}

async function convertAnother(page) {
  await page.click('#another');
  // The click is taken once the page's thread is free (it may be listing a large userbase).
  await until('"Convert another" clearing the terminal', async () =>
    (await screenRows(page)).every((row) => row === ''), 20000);
  assert.equal(await page.$eval('#offer', (element) => element.hidden), true);
}

test('the page has a title, says that it is local, links the manual page made for it', async () => {
  const { page } = served;
  assert.match(await page.title(), /qlmtovel/);
  assert.match(await page.$eval('#local', (element) => element.textContent),
               /no network request/);
  assert.equal(await page.$eval('#manual', (link) => link.getAttribute('href')), 'qlmtovel.html');
  const manual = fs.readFileSync(path.join(pageDir, 'qlmtovel.html'), 'utf8');
  assert.match(manual, /<title>QLMTOVEL\(1\)<\/title>/);
  assert.match(manual, /--batch/, 'the manual as HTML holds the options');
  assert.notEqual(await page.evaluate(() => document.activeElement.className),
                  'xterm-helper-textarea', 'the terminal takes the focus only once a file is chosen');
});

for (const scenario of scenarios) {
  test(`served: ${scenario.label}`, async () => {
    const { page } = served;
    await compareRun(page, scenario);
    if (scenario.screenshot) {
      await page.screenshot({ path: path.join(artefacts, scenario.screenshot), fullPage: true });
    }
    await convertAnother(page);
  });
}

// Slowing the page's processor down takes chromium's DevTools protocol, which Firefox lacks.
test('served: Ctrl-C during a long conversion stops it at once and offers nothing',
     { skip: engine !== 'chromium' && 'the processor cannot be slowed down in Firefox' }, async () => {
  const { page } = served;
  execFileSync(makeUserbase, [String(kLargeRecords), userbases.large]);
  const before = await page.evaluate(() => window.qlmtovelPage.runs.length);
  await (await page.$('#userbase')).uploadFile(userbases.large);
  const steps = [firstQuestion, 'Enter', eallQuestion, 'Enter', startPrompt];
  for (const step of steps) {
    if (typeof step === 'string') {
      await page.keyboard.press(step);
    } else {
      await page.waitForFunction((text) => window.qlmtovelPage.rows().join('\n').includes(text),
                                 { timeout: 20000 }, step.wait);
    }
  }
  // A fast machine converts the whole userbase in well under a second: with the processor slowed
  // down the conversion is surely still running when the break comes.
  await page.emulateCPUThrottling(8);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.qlmtovelPage.rows().join('\n').includes('converting :'),
                             { timeout: 20000 });
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.waitForFunction((count) => window.qlmtovelPage.runs.length > count,
                             { timeout: 60000 }, before);
  await page.emulateCPUThrottling(null);
  const record = await page.evaluate(() => window.qlmtovelPage.runs.at(-1));
  assert.equal(record.exitCode, 255);
  const rows = await screenRows(page);
  const last = rows.findLastIndex((row) => row !== '');
  // "^C" right after the name being shown, as a break during a write of text is written.
  assert.match(rows[last], /^\u25a0 converting :.*\^C/, `a break during the conversion: ${rows}`);
  assert.equal(await page.$eval('#offer', (element) => element.hidden), true);
  fs.rmSync(userbases.large);
  await convertAnother(page);
});

test('served: no page error, and no request left 127.0.0.1', async () => {
  assert.deepEqual(served.problems, []);
  assert.ok(requests.length > 0, 'the request log saw the page load');
  assert.deepEqual(requestsOffTheMachine(requests, 'http:'), []);
});

test('on a light appearance: the page is light, its terminal the PC\'s black screen, no patches',
     { skip: engine !== 'chromium' && 'Firefox\'s driver cannot set the appearance' }, async () => {
  const opened = await openPage(browser, server.url, 'light');
  const { web } = await compareRun(opened.page, { ...scenarios[0], screenshot: null },
                                   'rgb:0000/0000/0000');
  // The banner's white on the terminal's own background, as on a dark terminal: no black
  // behind each piece of text.
  assert.match(web.cells[0], /^15\/-1\*/, `the banner in white on the terminal's black: ${web.cells[0]}`);
  const colours = await opened.page.evaluate(() => ({
    page: getComputedStyle(document.body).backgroundColor,
    terminal: getComputedStyle(document.querySelector('#terminal .xterm-screen') ||
                               document.getElementById('terminal')).backgroundColor,
    box: getComputedStyle(document.getElementById('terminal')).backgroundColor,
  }));
  assert.equal(colours.box, 'rgb(0, 0, 0)', 'the terminal is black on a light page');
  assert.notEqual(colours.page, 'rgb(0, 0, 0)');
  const [r, g, b] = colours.page.match(/\d+/g).map(Number);
  assert.ok(r + g + b > 600, `the page is light: ${colours.page}`);
  await opened.page.screenshot({ path: path.join(artefacts, 'web-finished-conversion-light.png'),
                                 fullPage: true });
  assert.deepEqual(opened.problems, []);
  await opened.page.close();
});

test('opened from a folder (file://): the defaults on a userbase named --eall', async () => {
  const first = requests.length;
  const opened = await openPage(browser, `file://${path.join(pageDir, 'index.html')}`);
  await compareRun(opened.page, { ...scenarios[0], userbase: 'optionLike', screenshot: null });
  assert.deepEqual(opened.problems, []);
  assert.deepEqual(requestsOffTheMachine(requests.slice(first), 'file:'), []);
  await opened.page.close();
});
