// The converter's page as a tool, in Debian's chromium or (QLM_BROWSER=firefox) firefox-esr,
// headless: on a phone held upright (390 x 844) and sideways (844 x 390), at 700 px, a
// Chromebook's 1366 x 768 and 1920 x 1080, light and dark, before a userbase is chosen and
// after the sample is converted, a screenshot kept of each: no horizontal scroll; before, the
// terminal's box showing what is to come and no empty black; on a phone the form first; after,
// the terminal's font as large as the room's width and the window's height let it be, the box
// no larger than the terminal, all 80 columns and 25 rows in sight, no scroll bar drawn in it,
// the download in view without a hand's scrolling, the file's name shown; every control with
// a name a screen reader reads and every text with WCAG AA contrast (an axe-style check written
// here, no network); the keyboard's path from the first Tab to the saved USERS.DAT; the form's
// answers in words, each with the option it gives the program in the command line; the list
// of the users shown and as CSV.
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
  engine, launchBrowser, openPage, screenRows, servePage, takeDownload, temporaryDirectory,
  terminalHasFocus, until,
} from './browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageDir = process.env.QLM_WEB_PAGE || path.join(root, 'build-web/page');
const posixProgram = process.env.QLM_POSIX_PROGRAM || path.join(root, 'build/qlmtovel');
const artefacts = path.join(process.env.QLM_WEB_ARTEFACTS ||
                            path.join(root, 'build-web/test-artefacts'), 'layouts', engine);
const sample = path.join(root, 'sample/users.qlm');
const work = temporaryDirectory('page-test');
const kWaitMs = 20000;

let browser;
let server;
// Firefox takes its appearance at its start: one browser for each, the dark one `browser`.
const browsers = new Map();
async function browserIn(appearance) {
  const key = engine === 'firefox' ? appearance : 'dark';
  if (!browsers.has(key)) {
    browsers.set(key, (await launchBrowser(engine === 'firefox' ? { appearance } : {})).browser);
  }
  return browsers.get(key);
}

before(async () => {
  for (const needed of [path.join(pageDir, 'index.html'), posixProgram]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: build the web and dev presets first`);
  }
  fs.mkdirSync(artefacts, { recursive: true });
  browser = await browserIn('dark');
  server = await servePage(pageDir);
});

after(async () => {
  for (const each of browsers.values()) await each.close();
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

// Where the page's parts stand, from the window's own view (viewport coordinates).
function lookAtLayout() {
  const rect = (element) => {
    const box = element.getBoundingClientRect();
    return { left: box.left, right: box.right, top: box.top, bottom: box.bottom,
             width: box.width, height: box.height };
  };
  const terminalBox = document.getElementById('terminal');
  const style = getComputedStyle(terminalBox);
  const preview = document.getElementById('preview');
  return {
    scrollWidth: document.documentElement.scrollWidth,
    width: window.innerWidth,
    height: window.innerHeight,
    columns: window.qlmtovelPage.terminal.cols,
    rows: window.qlmtovelPage.terminal.rows,
    screen: rect(terminalBox.querySelector('.xterm-screen')),
    screenShown: getComputedStyle(terminalBox.querySelector('.xterm')).visibility === 'visible',
    box: rect(terminalBox),
    padding: parseFloat(style.paddingLeft) + parseFloat(style.paddingRight),
    room: rect(terminalBox.parentElement),
    preview: getComputedStyle(preview).display === 'none' ? null : rect(preview),
    previewText: preview.textContent.replace(/\s+/g, ' '),
    optionsOpen: document.getElementById('options').open,
    options: rect(document.getElementById('options')),
    drop: rect(document.getElementById('drop')),
    download: rect(document.getElementById('download')),
    fileInfo: document.getElementById('file-info').textContent,
    fontSize: window.qlmtovelPage.terminal.options.fontSize,
  };
}

// The brightest pixel, as the largest of its red, green and blue, of the screenshot `png`
// (base64, of the window at `scale` device pixels to the CSS pixel) within `area` (viewport
// coordinates), read back in the page.
function brightestIn(png, area, scale) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement('canvas');
      const [x, y] = [Math.round(area.left * scale), Math.round(area.top * scale)];
      const [width, height] = [Math.max(1, Math.round(area.width * scale)),
                               Math.max(1, Math.round(area.height * scale))];
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      context.drawImage(image, x, y, width, height, 0, 0, width, height);
      const data = context.getImageData(0, 0, width, height).data;
      let brightest = 0;
      for (let i = 0; i < data.length; i += 4) {
        brightest = Math.max(brightest, data[i], data[i + 1], data[i + 2]);
      }
      resolve(brightest);
    };
    image.onerror = () => reject(new Error('the screenshot cannot be read'));
    image.src = `data:image/png;base64,${png}`;
  });
}

// A phone at three device pixels to the CSS pixel, upright and sideways, and three larger
// screens.
const viewports = [
  { width: 390, height: 844, phone: true },
  { width: 844, height: 390, phone: true },
  { width: 700, height: 900 },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];

for (const { width, height, phone } of viewports) {
  for (const appearance of ['light', 'dark']) {
    test(`${width} x ${height}, ${appearance}: before the pick, the sample converted, the ` +
         'download', async () => {
      const { page, problems } =
        await openPage(await browserIn(appearance), server.url, appearance);
      const scale = phone ? 3 : 1;
      await page.setViewport({ width, height, deviceScaleFactor: scale,
                               ...(phone ? { isMobile: true, hasTouch: true } : {}) });
      // The window's screenshot, kept, and as base64.
      const shot = async (name) => {
        const png = Buffer.from(await page.screenshot());
        fs.writeFileSync(path.join(artefacts, `page-${width}x${height}-${appearance}-${name}.png`),
                         png);
        return png.toString('base64');
      };

      // Before: the box shows what is to come, as large as that and no larger.
      let look = await page.evaluate(lookAtLayout);
      let seen = JSON.stringify({ ...look, previewText: undefined });
      assert.ok(look.scrollWidth <= look.width, `no horizontal scroll before the pick: ${seen}`);
      assert.ok(look.preview && !look.screenShown,
                `what is to come instead of the terminal: ${seen}`);
      assert.ok(look.box.height <= look.preview.height + look.padding + 2.5,
                `no empty black below what is to come: ${seen}`);
      assert.ok(look.box.left >= -0.5 && look.box.right <= look.width + 0.5,
                `the box inside the window: ${seen}`);
      for (const prompt of ['Use seclevl as ACP name [YES]:',
                            'Are users allowed to enter EALL messages [NO]:',
                            'Press a key to start the conversion, press ESC to abort now']) {
        assert.ok(look.previewText.includes(prompt), `"${prompt}" to come: ${look.previewText}`);
      }
      if (phone) {
        assert.ok(look.optionsOpen && look.options.top < look.drop.top,
                  `on a phone the form first, open: ${seen}`);
      } else {
        assert.ok(!look.optionsOpen && look.options.top > look.drop.top,
                  `the drop zone first, the form closed: ${seen}`);
      }
      assert.deepEqual(await page.evaluate(audit), [], 'labels and contrast before the pick ' +
                       `at ${width} x ${height}, ${appearance}`);
      await shot('before');

      await (await page.$('#userbase')).uploadFile(sample);
      await until('the focus in the terminal', () => terminalHasFocus(page), kWaitMs);
      await answerWithDefaults(page);
      await runsEnded(page, 1);
      await until('the download offered', () => page.$eval('#offer', (e) => !e.hidden), kWaitMs);
      look = await page.evaluate(lookAtLayout);
      seen = JSON.stringify({ ...look, previewText: undefined });
      assert.ok(look.scrollWidth <= look.width, `no horizontal scroll: ${seen}`);
      assert.equal(look.columns, 80, seen);
      assert.equal(look.rows, 25, seen);
      assert.ok(look.screenShown && look.preview === null, `the terminal shown: ${seen}`);
      assert.ok(look.screen.left >= look.box.left - 0.5 && look.screen.right <= look.box.right + 0.5,
                `the 80 columns inside the terminal's box: ${seen}`);
      assert.ok(look.screen.left >= 0 && look.screen.right <= look.width + 0.5,
                `the 80 columns inside the window: ${seen}`);
      assert.ok(look.screen.height <= look.height, `the 25 rows fit in the window: ${seen}`);
      assert.ok(look.box.width <= look.screen.width + look.padding + 1 &&
                look.box.height <= look.screen.height + look.padding + 1,
                `the box no larger than the terminal: ${seen}`);
      // As large as the room lets it be: across it, or (a short window) down it.
      const across = look.screen.width / (look.room.width - look.padding);
      const down = look.screen.height / look.height;
      assert.ok(across >= 0.92 || down >= (look.height < 600 ? 0.85 : 0.55),
                `the font fits the room (${across.toFixed(2)} across, ${down.toFixed(2)} ` +
                `down): ${seen}`);
      assert.ok(look.download.top >= 0 && look.download.bottom <= look.height &&
                look.download.left >= 0 && look.download.right <= look.width,
                `the download in view after the conversion: ${seen}`);
      assert.match(look.fileInfo, /^users\.qlm · 10,686 bytes · 6 users$/, 'the file shown');
      const rows = await screenRows(page);
      assert.ok(rows.some((row) => row.includes('succesfully converted :  6 users')), `${rows}`);
      assert.deepEqual(await page.evaluate(audit), [],
                       `labels and contrast at ${width} x ${height}, ${appearance}`);
      // The terminal's last column, which the sample leaves blank on every row, from its top
      // to its bottom row: black, with no scroll bar drawn over it.
      const png = await shot('after');
      const cell = look.screen.width / look.columns;
      const visible = {
        top: Math.max(look.screen.top, 0), bottom: Math.min(look.screen.bottom, look.height) };
      const lastColumn = { left: look.screen.right - cell, top: visible.top,
                           width: look.box.right - (look.screen.right - cell) - 2,
                           height: visible.bottom - visible.top };
      assert.ok(lastColumn.height > 10 * cell, `the terminal in view: ${seen}`);
      const brightest = await page.evaluate(brightestIn, png, lastColumn, scale);
      assert.ok(brightest < 40, `the terminal's right edge is black (brightest ${brightest}): ` +
                                `${JSON.stringify(lastColumn)}`);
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
  const expected = ['userbase', 'sample', 'acp-name', 'batch', 'manual'];
  let at = 0;
  for (const id of order) if (id === expected[at]) at++;
  assert.equal(at, expected.length, `Tab's order ${JSON.stringify(order)} holds ${expected}`);
  assert.ok(!order.includes('xterm-helper-textarea'),
            `no terminal to type into before a userbase is chosen: ${JSON.stringify(order)}`);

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
  // (Firefox may hand the key on after its driver's press has returned.)
  await until('"Convert another" going back to the file button', async () =>
    await focused() === 'userbase', kWaitMs);
  assert.ok((await screenRows(page)).every((row) => row === ''), 'and clears the terminal');
  assert.equal(await page.$eval('#preview', (e) => getComputedStyle(e).display), 'block',
               'what is to come shown again in its place');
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
  assert.equal(await page.$eval('#list-now', shownOnPage), false, 'the button goes with its use');
  assert.deepEqual(await usersShown(page), csvRows(posixList(sample, ['--acp=abc', '--eall'])),
                   'all six users on the page, as the POSIX build lists them');
  assert.equal(await page.$eval('#users caption', (e) => e.textContent), 'All 6 users.');
  // Each name written over the last, as the page says: the sample's last shows a tail.
  const converting = (await screenRows(page)).find((row) => row.includes('converting :'));
  const shown = converting.slice(converting.indexOf('converting :') + 'converting :'.length).trim();
  assert.equal(shown, 'Sabine Hoffmanner', converting);
  assert.match(await page.$eval('#how', (e) => e.textContent.replace(/\s+/g, ' ')),
               new RegExp(`written over the one before it.*ends on ${shown}, Sabine Hoffmann `),
               'the page says why the last name shows a tail');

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

// Whether `element` takes room on the page (hidden, or in something hidden, it takes none).
function shownOnPage(element) {
  const box = element.getBoundingClientRect();
  return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility === 'visible';
}

// The POSIX build's --list --csv of `userbase` with `options`, and its rows without the heading.
function posixList(userbase, options) {
  return execFileSync(posixProgram, ['--list', '--csv', ...options, '--', userbase]);
}
function csvRows(csv) {
  return csv.toString('utf8').split('\r\n').filter((line) => line !== '').slice(1)
    .map((line) => line.split(','));
}

// The rows of the table of the users on the page.
function usersShown(page) {
  return page.$$eval('#users tbody tr', (rows) =>
    rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
}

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

test('the ACP map in the form; the users listed with their ACP names, the first on the page, ' +
     'all as CSV', async () => {
  const map = '--acp-map=0-19=NEW,20-199=USR,200-32767=SYS';
  // The sample three times over: more users than the page shows.
  const userbase = path.join(work, 'users.qlm');
  fs.writeFileSync(userbase, Buffer.concat(Array(3).fill(fs.readFileSync(sample))));
  const { page, problems } = await openPage(browser, server.url);
  await page.click('#options summary');
  await page.type('#acp-map', map.slice('--acp-map='.length));
  assert.equal(await page.$eval('#command-line', (e) => e.textContent),
               `qlmtovel ${map} -- USERBASE USERS.DAT`);
  await (await page.$('#userbase')).uploadFile(userbase);
  // Listed while the program waits for the first answer.
  await until('the list of the users', () =>
    page.evaluate(() => window.qlmtovelPage.listed.length > 0), kWaitMs);
  assert.deepEqual(await page.evaluate(() => window.qlmtovelPage.listed[0].args),
                   ['--list', '--csv', map]);
  assert.equal(await page.$eval('#acp-names', (e) => e.textContent),
               '18 users; ACP names: NEW (6), USR (6), SYS (6)');
  const csv = posixList(userbase, [map]);
  assert.deepEqual(await usersShown(page), csvRows(csv).slice(0, 10),
                   'the first ten users on the page, as the POSIX build lists them');
  assert.equal(await page.$eval('#users caption', (e) => e.textContent),
               'The first 10 of 18 users; the CSV holds them all.');
  const saved = await savedFile(page, '#csv', 'users.csv', csv.length);
  assert.ok(saved.equals(csv), `the CSV as the POSIX build writes it:\n${saved}`);

  await page.focus('#terminal textarea');
  await answerWithDefaults(page);
  await runsEnded(page, 1);
  assert.ok((await takeDownload(page)).equals(posixTarget(userbase, [map])),
            'USERS.DAT with the map, as the POSIX build makes it');
  // The questions as the program asked them, as the page tells of them before and below.
  const asked = (await screenRows(page)).filter((row) => /\]:|press ESC/.test(row))
    .map((row) => row.replace(/(\]:).*$/, '$1'));
  assert.equal(asked.length, 3, `${asked}`);
  for (const where of ['#preview', '#how']) {
    const text = await page.$eval(where, (e) => e.textContent.replace(/\s+/g, ' '));
    for (const prompt of asked) assert.ok(text.includes(prompt), `${where} holds "${prompt}"`);
  }
  assert.ok(!(await page.$eval('body', (e) => e.textContent)).includes('seclevel'),
            'the page spells it as the program does');
  assert.deepEqual(problems, []);
  await page.close();
});

test('the form: each answer in words first, the option beside it, given as that option',
     async () => {
  const { page, problems } = await openPage(browser, server.url);
  await page.click('#options summary');
  await page.type('#acp-name', 'sys');
  await page.type('#acp-map', '0-9=NEW');
  const choices = await page.$$eval('#options-form label', (labels) => labels.map((label) => {
    const option = label.querySelector('code.option');
    const input = label.control;
    return { words: label.textContent.replace(option ? option.textContent : '', '')
      .replace(/\s+/g, ' ').trim(), option: option ? option.textContent : null,
             id: input.id, name: input.name, value: input.value, type: input.type };
  }));
  assert.equal(choices.length, 8, JSON.stringify(choices));
  for (const choice of choices) {
    const seen = JSON.stringify(choice);
    assert.match(choice.words, /^[A-Z][\w']* [a-z]/, `words first: ${seen}`);
    assert.ok(!choice.words.includes('--'), `no option among the words: ${seen}`);
    if (choice.value === 'ask') {
      assert.equal(choice.option, null, seen);
      continue;
    }
    assert.match(choice.option, /^--[a-z-]+=?$/, `the option beside the words: ${seen}`);
    // Chosen (the text typed above), the answer gives the program the option of its label.
    if (choice.type !== 'text') {
      await page.click(choice.id ? `#${choice.id}` :
        `input[name="${choice.name}"][value="${choice.value}"]`);
    }
    const words = await page.$eval('#command-line', (e) => e.textContent.split(' '));
    assert.ok(words.some((word) => word === choice.option || (choice.option.endsWith('=') &&
              word.startsWith(choice.option))), `${choice.option} in ${words.join(' ')}`);
  }
  assert.equal(await page.$eval('#command-line', (e) => e.textContent),
               'qlmtovel --acp=sys --no-eall --acp-map=0-9=NEW --batch -- USERBASE USERS.DAT');
  assert.deepEqual(problems, []);
  await page.close();
});
