// The converter's page as a tool, in Debian's chromium, headless: at a phone's 390 px, 700 px,
// a Chromebook's 1366 x 768 and 1920 x 1080, light and dark, the sample converted and a
// screenshot kept of each; no horizontal scroll, all 80 columns of the terminal in sight, the
// download in view at the end without a hand's scrolling, the file's name shown once picked;
// every control with a name a screen reader reads and every text with WCAG AA contrast (an
// axe-style check written here, no network); the keyboard's path from the first Tab to the
// saved USERS.DAT; the form's options given to the program as its command line.
//
// node web/tests/page_test.mjs, after the web and dev builds (scripts/test-web.sh does it all).
// QLM_WEB_PAGE, QLM_POSIX_PROGRAM and QLM_WEB_ARTEFACTS name other places.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  launchBrowser, openPage, screenRows, servePage, takeDownload, temporaryDirectory,
  terminalHasFocus, until,
} from './browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageDir = process.env.QLM_WEB_PAGE || path.join(root, 'build-web/page');
const posixProgram = process.env.QLM_POSIX_PROGRAM || path.join(root, 'build/qlmtovel');
const artefacts = path.join(process.env.QLM_WEB_ARTEFACTS ||
                            path.join(root, 'build-web/test-artefacts'), 'layouts');
const sample = path.join(root, 'sample/users.qlm');
const work = temporaryDirectory('page-test');
const kWaitMs = 20000;

let browser;
let server;

before(async () => {
  for (const needed of [path.join(pageDir, 'index.html'), posixProgram]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: build the web and dev presets first`);
  }
  fs.mkdirSync(artefacts, { recursive: true });
  ({ browser } = await launchBrowser());
  server = await servePage(pageDir);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// The POSIX build's USERS.DAT of `userbase` with `options`, run without a terminal.
function posixTarget(userbase, options) {
  const dir = fs.mkdtempSync(path.join(work, 'posix-'));
  execFileSync(posixProgram, [...options, '--batch', '--', userbase, path.join(dir, 'USERS.DAT')],
               { stdio: 'ignore' });
  return fs.readFileSync(path.join(dir, 'USERS.DAT'));
}

function waitForText(page, text) {
  return until(`"${text}" on the page's terminal`,
               async () => (await screenRows(page)).join('\n').includes(text), kWaitMs);
}

function runsEnded(page, count) {
  return until(`the end of run ${count}`,
               () => page.evaluate((n) => window.qlmtovelPage.runs.length >= n, count), kWaitMs);
}

// The three answers of the dialogue, each typed once its question is on the terminal.
async function answerWithDefaults(page) {
  await waitForText(page, '[YES]:');
  await page.keyboard.press('Enter');
  await waitForText(page, '[NO]:');
  await page.keyboard.press('Enter');
  await waitForText(page, 'ESC to abort now');
  await page.keyboard.press(' ');
}

// What an accessibility checker finds on the page as it stands: controls without a name, text
// below WCAG AA contrast (4.5:1, 3:1 for large text) against what is behind it, and control
// borders below 3:1. Colours are the computed ones, blended over the backgrounds behind them.
function audit() {
  const problems = [];
  const describe = (element) => `${element.tagName.toLowerCase()}` +
    `${element.id ? `#${element.id}` : ''}${element.className && typeof element.className ===
      'string' ? `.${element.className.trim().split(/\s+/).join('.')}` : ''}`;
  const shown = (element) => {
    for (let e = element; e; e = e.parentElement) {
      const style = getComputedStyle(e);
      if (style.display === 'none' || style.visibility === 'hidden' || e.hidden) return false;
      if (Number(style.opacity) === 0) return false;
    }
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  };
  const accessibleName = (element) => {
    const label = element.getAttribute('aria-label');
    if (label) return label.trim();
    const by = element.getAttribute('aria-labelledby');
    if (by) {
      return by.split(/\s+/).map((id) => document.getElementById(id)?.textContent || '')
        .join(' ').trim();
    }
    if (element.labels && element.labels.length > 0) {
      return [...element.labels].map((l) => l.textContent).join(' ').trim();
    }
    return (element.textContent || element.getAttribute('title') || '').trim();
  };

  if (!document.documentElement.lang) problems.push('the page has no language');
  if (!document.title.trim()) problems.push('the page has no title');
  const controls = 'a[href], button, input, select, textarea, summary, [role="group"], ' +
                   '[tabindex]:not([tabindex="-1"])';
  for (const element of document.querySelectorAll(controls)) {
    if (!accessibleName(element)) problems.push(`no name for ${describe(element)}`);
  }
  for (const group of document.querySelectorAll('input[type="radio"]')) {
    if (!group.closest('fieldset')?.querySelector('legend')) {
      problems.push(`radio ${group.name} outside a fieldset with a legend`);
    }
  }

  const parse = (text) => {
    const values = text.match(/[\d.]+/g).map(Number);
    return { r: values[0], g: values[1], b: values[2], a: values.length > 3 ? values[3] : 1 };
  };
  const over = (top, below) => ({
    r: top.r * top.a + below.r * (1 - top.a), g: top.g * top.a + below.g * (1 - top.a),
    b: top.b * top.a + below.b * (1 - top.a), a: 1,
  });
  // The background an element's text is drawn on: its own and its ancestors', blended.
  const backgroundOf = (element) => {
    const layers = [];
    for (let e = element; e; e = e.parentElement) {
      const colour = parse(getComputedStyle(e).backgroundColor);
      if (colour.a > 0) layers.push(colour);
      if (colour.a === 1) break;
    }
    let result = { r: 255, g: 255, b: 255, a: 1 };
    if (layers.length > 0 && layers[layers.length - 1].a === 1) result = layers.pop();
    while (layers.length > 0) result = over(layers.pop(), result);
    return result;
  };
  const luminance = ({ r, g, b }) => {
    const channel = (value) => {
      const c = value / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const contrast = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };

  const checked = new Set();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (!node.textContent.trim() || checked.has(element) || !shown(element)) continue;
    checked.add(element);
    const style = getComputedStyle(element);
    const background = backgroundOf(element);
    const colour = over(parse(style.color), background);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    const needed = large ? 3 : 4.5;
    const ratio = contrast(colour, background);
    if (ratio < needed) {
      problems.push(`contrast ${ratio.toFixed(2)} < ${needed} for "${node.textContent.trim()
        .slice(0, 40)}" in ${describe(element)} (${style.color} on rgb(${background.r}, ` +
        `${background.g}, ${background.b}))`);
    }
  }
  for (const element of document.querySelectorAll('.button, .drop-label, input[type="text"]')) {
    if (!shown(element)) continue;
    const style = getComputedStyle(element);
    const behind = backgroundOf(element.parentElement);
    const ratio = contrast(over(parse(style.borderTopColor), behind), behind);
    if (ratio < 3) problems.push(`border contrast ${ratio.toFixed(2)} < 3 of ${describe(element)}`);
  }
  return problems;
}

// The look of the page in `viewport` from the window's own view: no horizontal scroll, the
// terminal's 80 columns inside the window and its box, the download inside the window.
function lookAtLayout() {
  const terminalBox = document.getElementById('terminal');
  const screen = terminalBox.querySelector('.xterm-screen').getBoundingClientRect();
  const box = terminalBox.getBoundingClientRect();
  const download = document.getElementById('download').getBoundingClientRect();
  return {
    scrollWidth: document.documentElement.scrollWidth,
    width: window.innerWidth,
    height: window.innerHeight,
    columns: window.qlmtovelPage.terminal.cols,
    screen: { left: screen.left, right: screen.right, width: screen.width },
    box: { left: box.left, right: box.right },
    download: { top: download.top, bottom: download.bottom, left: download.left,
                right: download.right },
    fileInfo: document.getElementById('file-info').textContent,
    fontSize: window.qlmtovelPage.terminal.options.fontSize,
  };
}

const viewports = [
  { width: 390, height: 844 },
  { width: 700, height: 900 },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];

for (const { width, height } of viewports) {
  for (const appearance of ['light', 'dark']) {
    test(`${width} x ${height}, ${appearance}: the sample from the file to the download`, async () => {
      const { page, problems } = await openPage(browser, server.url, appearance);
      await page.setViewport({ width, height });
      const before = await page.evaluate(() => ({
        scrollWidth: document.documentElement.scrollWidth, width: window.innerWidth }));
      assert.ok(before.scrollWidth <= before.width,
                `no horizontal scroll before the pick: ${JSON.stringify(before)}`);
      await (await page.$('#userbase')).uploadFile(sample);
      await until('the focus in the terminal', () => terminalHasFocus(page), kWaitMs);
      await answerWithDefaults(page);
      await runsEnded(page, 1);
      await until('the download offered', () => page.$eval('#offer', (e) => !e.hidden), kWaitMs);
      const look = await page.evaluate(lookAtLayout);
      const seen = JSON.stringify(look);
      assert.ok(look.scrollWidth <= look.width, `no horizontal scroll: ${seen}`);
      assert.equal(look.columns, 80, seen);
      assert.ok(look.screen.left >= look.box.left - 0.5 && look.screen.right <= look.box.right + 0.5,
                `the 80 columns inside the terminal's box: ${seen}`);
      assert.ok(look.screen.left >= 0 && look.screen.right <= look.width + 0.5,
                `the 80 columns inside the window: ${seen}`);
      assert.ok(look.download.top >= 0 && look.download.bottom <= look.height &&
                look.download.left >= 0 && look.download.right <= look.width,
                `the download in view after the conversion: ${seen}`);
      assert.match(look.fileInfo, /^users\.qlm · 10,686 bytes · 6 users$/, 'the file shown');
      const rows = await screenRows(page);
      assert.ok(rows.some((row) => row.includes('succesfully converted :  6 users')), `${rows}`);
      const found = await page.evaluate(audit);
      assert.deepEqual(found, [], `labels and contrast at ${width} x ${height}, ${appearance}`);
      await page.screenshot({ path: path.join(artefacts, `page-${width}x${height}-${appearance}.png`) });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
}

test('the keyboard alone: Tab to the file button, the dialogue, the download, start over',
     async () => {
  const { page, problems } = await openPage(browser, server.url);
  await page.setViewport({ width: 1366, height: 768 });
  const focused = () => page.evaluate(() => {
    const element = document.activeElement;
    return element.id || element.className || element.tagName;
  });
  const tabTo = async (id) => {
    for (let tabs = 0; tabs < 30; tabs++) {
      await page.keyboard.press('Tab');
      if (await focused() === id) return;
    }
    assert.fail(`Tab never reached #${id}`);
  };

  // Every control outside the terminal is on Tab's way, the form's too once opened.
  await page.keyboard.press('Tab');
  const order = [await focused()];
  await page.$eval('#options', (details) => { details.open = true; });
  for (let tabs = 0; tabs < 30 && order.at(-1) !== 'manual'; tabs++) {
    await page.keyboard.press('Tab');
    order.push(await focused());
  }
  const expected = ['userbase', 'sample', 'acp-name', 'batch', 'xterm-helper-textarea', 'manual'];
  let at = 0;
  for (const id of order) if (id === expected[at]) at++;
  assert.equal(at, expected.length, `Tab's order ${JSON.stringify(order)} holds ${expected}`);

  // From the top again: the file dialogue opened from the keyboard.
  await page.reload({ waitUntil: 'load' });
  await page.evaluate(() => {
    window.sentByTerminal = [];
    window.qlmtovelPage.terminal.onData((data) => window.sentByTerminal.push(data));
  });
  await tabTo('userbase');
  // Headless chromium now and then lets a key on the focused file input go by without opening
  // the dialogue (seen on a loaded 2-core machine): the key is pressed again until the dialogue
  // opens, each time with the focus checked, within the usual bound.
  let chooser = null;
  for (const started = Date.now(); chooser === null && Date.now() - started < kWaitMs;) {
    assert.equal(await focused(), 'userbase', 'the file button keeps the focus');
    [chooser] = await Promise.all([
      page.waitForFileChooser({ timeout: 4000 }).catch(() => null),
      page.keyboard.press(' '),
    ]);
  }
  assert.ok(chooser, `the file dialogue never opened from the keyboard in ${kWaitMs} ms`);
  await chooser.accept([sample]);
  await until('the focus in the terminal', () => terminalHasFocus(page), kWaitMs);
  assert.match(await page.$eval('#file-info', (e) => e.textContent), /users\.qlm/);

  // Inside the terminal Tab is the program's; Ctrl-] leaves it, Shift-Tab goes back.
  await waitForText(page, '[YES]:');
  await page.keyboard.press('Tab');
  assert.ok(await terminalHasFocus(page), 'Tab stays in the terminal during a run');
  assert.ok((await page.evaluate(() => window.sentByTerminal.join(''))).includes('\t'),
            'the program got the Tab');
  await page.keyboard.down('Control');
  await page.keyboard.press('BracketRight');
  await page.keyboard.up('Control');
  assert.equal(await focused(), 'outcome', 'Ctrl-] leaves the terminal for the outcome');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.ok(await terminalHasFocus(page), 'Shift-Tab goes back into the terminal');

  await answerWithDefaults(page);
  await runsEnded(page, 1);
  assert.equal(await focused(), 'download', 'the focus on the download at the end');
  const saved = await takeDownload(page, () => page.keyboard.press('Enter'));
  assert.ok(saved.equals(posixTarget(sample, [])), 'the USERS.DAT taken with Enter');

  await tabTo('another');
  await page.keyboard.press('Enter');
  assert.equal(await focused(), 'userbase', '"Convert another" goes back to the file button');
  assert.ok((await screenRows(page)).every((row) => row === ''), 'and clears the terminal');
  assert.equal(await page.$eval('#file-info', (e) => e.hidden), true);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the sample in one click; the form\'s answers are the command line the program gets',
     async () => {
  const { page, problems } = await openPage(browser, server.url);
  await page.click('#options summary');
  await page.type('#acp-name', 'abc');  // choosing "No, every user gets" by itself
  await page.click('input[name="eall"][value="yes"]');
  await page.click('#batch');
  assert.equal(await page.$eval('#command-line', (e) => e.textContent),
               'qlmtovel --acp=abc --eall --batch -- USERBASE USERS.DAT');
  await page.click('#sample');
  await runsEnded(page, 1);
  const record = await page.evaluate(() => window.qlmtovelPage.runs.at(-1));
  assert.deepEqual(record.args, ['--acp=abc', '--eall', '--batch']);
  assert.equal(record.exitCode, 0);
  assert.equal(await page.$eval('#command-line', (e) => e.textContent),
               'qlmtovel --acp=abc --eall --batch -- users.qlm USERS.DAT');
  const saved = await takeDownload(page);
  assert.ok(saved.equals(posixTarget(sample, ['--acp=abc', '--eall'])),
            'USERS.DAT as the POSIX build makes it with the same options');
  assert.match(await page.$eval('#download', (e) => e.textContent), /6 users, 6,000 bytes/);
  // A batch run waits for no one: its list of the users comes on request.
  assert.equal(await page.evaluate(() => window.qlmtovelPage.listed.length), 0);
  await page.click('#list-now');
  await until('the list of the users', () =>
    page.evaluate(() => window.qlmtovelPage.listed.length > 0), kWaitMs);
  assert.equal(await page.$eval('#acp-names', (e) => e.textContent), '6 users; ACP names: ABC (6)');

  // A name the program refuses: it says why in the terminal, and nothing is offered.
  await page.click('#another');
  await page.$eval('#acp-name', (input) => { input.value = ''; });
  await page.click('#sample');
  await runsEnded(page, 2);
  assert.equal(await page.evaluate(() => window.qlmtovelPage.runs.at(-1).exitCode), 2);
  assert.equal(await page.$eval('#offer', (e) => e.hidden), true);
  assert.match(await page.$eval('#outcome', (e) => e.textContent), /options were refused/);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a file that is no userbase: the page says why, from its size', async () => {
  const { page } = await openPage(browser, server.url);
  const file = path.join(work, 'NOTES.TXT');
  fs.writeFileSync(file, Buffer.alloc(1781 * 2 + 100, 0x41));
  await (await page.$('#userbase')).uploadFile(file);
  await until('the file described', () => page.$eval('#file-info', (e) => !e.hidden), kWaitMs);
  const info = await page.$eval('#file-info', (e) => e.textContent);
  assert.equal(info, 'NOTES.TXT · 3,662 bytes: no userbase, since 3,662 bytes are no whole ' +
                     'number of 1781-byte records (2 and 100 bytes over).');
  await page.close();
});

// The file the browser saved from clicking `selector`, once it is there whole.
async function savedFile(page, selector, name, expected) {
  const into = page.qlmDownloads;
  for (const entry of fs.readdirSync(into)) fs.rmSync(path.join(into, entry), { force: true });
  await page.click(selector);
  const file = path.join(into, name);
  await until(`the download of ${name} (${expected} bytes)`, () =>
    fs.existsSync(file) && fs.statSync(file).size === expected &&
    !fs.readdirSync(into).some((entry) => entry.endsWith('.crdownload')), kWaitMs);
  return fs.readFileSync(file);
}

test('the ACP map in the form; the users listed with their ACP names, and as CSV', async () => {
  const map = '--acp-map=0-19=NEW,20-199=USR,200-32767=SYS';
  const { page, problems } = await openPage(browser, server.url);
  await page.click('#options summary');
  await page.type('#acp-map', map.slice('--acp-map='.length));
  assert.equal(await page.$eval('#command-line', (e) => e.textContent),
               `qlmtovel ${map} -- USERBASE USERS.DAT`);
  await (await page.$('#userbase')).uploadFile(sample);
  // Listed while the program waits for the first answer.
  await until('the list of the users', () =>
    page.evaluate(() => window.qlmtovelPage.listed.length > 0), kWaitMs);
  assert.deepEqual(await page.evaluate(() => window.qlmtovelPage.listed[0].args),
                   ['--list', '--csv', map]);
  assert.equal(await page.$eval('#acp-names', (e) => e.textContent),
               '6 users; ACP names: NEW (2), USR (2), SYS (2)');
  const csv = execFileSync(posixProgram, ['--list', '--csv', map, '--', sample]);
  const saved = await savedFile(page, '#csv', 'users.csv', csv.length);
  assert.ok(saved.equals(csv), `the CSV as the POSIX build writes it:\n${saved}`);

  await page.focus('#terminal textarea');
  await answerWithDefaults(page);
  await runsEnded(page, 1);
  assert.ok((await takeDownload(page)).equals(posixTarget(sample, [map])),
            'USERS.DAT with the map, as the POSIX build makes it');
  assert.deepEqual(problems, []);
  await page.close();
});
