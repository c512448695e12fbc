// What the browser tests and the page's benchmark share: the page served on 127.0.0.1, Debian's
// chromium driven by puppeteer-core (no browser of its own is ever downloaded), the page's
// terminal read and typed into, the download taken, and the same keys replayed into the POSIX
// build in the pseudo-terminal harness (build/tests/pty_replay).
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import puppeteer from 'puppeteer-core';

const run = promisify(execFile);

export const kSourceRecordSize = 1781;
export const kTargetRecordSize = 1000;

export function temporaryDirectory(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `qlmtovel-${label}-`));
}

// Serves the files of `root` on 127.0.0.1 at a free port; resolves to { url, close }.
export function servePage(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                  '.md': 'text/plain', '.png': 'image/png' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/index.html`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// The engine the tests drive: Debian's chromium (by CDP) or Debian's firefox-esr (by WebDriver
// BiDi), headless, each with everything that would reach out switched off and a profile of its
// own; QLM_BROWSER=firefox picks Firefox. Pages open in a browser context whose downloads go to
// a folder of its own. --no-sandbox only as root, where chromium refuses to start without it.
// `appearance` ('light' or 'dark'): the appearance a Firefox's pages take, fixed at its start
// (its driver cannot emulate one per page, as chromium's does).
export const engine = process.env.QLM_BROWSER || 'chromium';
const contexts = new WeakMap();  // browser -> { context, downloads, appearance }

export async function launchBrowser({ appearance = null } = {}) {
  const profile = temporaryDirectory('profile');
  let browser;
  if (engine === 'firefox') {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/lib/firefox-esr/firefox-esr',
      headless: true,
      userDataDir: profile,
      defaultViewport: { width: 1100, height: 900 },
      extraPrefsFirefox: {
        'app.update.enabled': false,
        'browser.safebrowsing.malware.enabled': false,
        'browser.safebrowsing.phishing.enabled': false,
        'network.captive-portal-service.enabled': false,
        'network.connectivity-service.enabled': false,
        'media.autoplay.default': 0,
        // A download opens no panel over the page, which would take the keys that follow.
        'browser.download.alwaysOpenPanel': false,
        // The pages' appearance: 0 dark, 1 light.
        ...(appearance === null ? {} :
          { 'layout.css.prefers-color-scheme.content-override': appearance === 'dark' ? 0 : 1 }),
      },
    });
  } else {
    const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
    const args = [
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-gpu', '--disable-quic', `--user-data-dir=${profile}`,
      '--autoplay-policy=no-user-gesture-required',
    ];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath, headless: true, args,
                                       defaultViewport: { width: 1100, height: 900 } });
  }
  const downloads = temporaryDirectory('downloads');
  const context = await browser.createBrowserContext({
    downloadBehavior: { policy: 'allow', downloadPath: downloads },
  });
  contexts.set(browser, { context, downloads, appearance });
  // Every request of every page and worker, as the browser saw it.
  const requests = [];
  const watch = async (target) => {
    const page = await target.page().catch(() => null);
    if (page) page.on('request', (request) => requests.push(request.url()));
  };
  browser.on('targetcreated', watch);
  for (const target of browser.targets()) await watch(target);
  return { browser, requests, profile };
}

// Requests that left the machine: anything but the page's own server, its own files and the
// page's own data.
export function requestsOffTheMachine(requests, origin) {
  return requests.filter((url) => {
    if (url.startsWith('data:') || url.startsWith('blob:')) return false;
    if (origin === 'file:') return !url.startsWith('file:');
    const parsed = new URL(url);
    return parsed.hostname !== '127.0.0.1';
  });
}

// `appearance`: the system's 'dark' or 'light' appearance, which the page's terminal follows.
// Firefox's driver has no such emulation: its pages keep the appearance the browser was started
// with, which must then be this one.
export async function openPage(browser, url, appearance = 'dark') {
  const { context, downloads, appearance: fixed } = contexts.get(browser);
  if (engine === 'firefox' && fixed !== null && fixed !== appearance) {
    throw new Error(`a page in ${appearance} asked of a Firefox started in ${fixed}`);
  }
  const page = await context.newPage();
  page.qlmDownloads = downloads;
  if (engine === 'chromium') {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: appearance }]);
  }
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  await page.goto(url, { waitUntil: 'load' });
  if (engine === 'chromium' || fixed !== null) {
    const dark = await page.evaluate(() =>
      window.matchMedia('(prefers-color-scheme: dark)').matches);
    if (dark !== (appearance === 'dark')) throw new Error(`the page is not in ${appearance}`);
  }
  // What the terminal sends for each key, so that the same bytes go to the POSIX build.
  await page.evaluate(() => {
    window.sentByTerminal = [];
    window.qlmtovelPage.terminal.onData((data) => window.sentByTerminal.push(data));
  });
  return { page, problems };
}

export function screenRows(page) {
  return page.evaluate(() => window.qlmtovelPage.rows());
}

// The colours of each row's cells as pty_replay gives them ("FG/BG*COUNT" runs, palette indexes,
// -1 the default, "_" for the foreground of a blank cell, "b" for blink), and the cursor, from
// xterm.js's buffer.
export function screenCells(page) {
  return page.evaluate(() => {
    const terminal = window.qlmtovelPage.terminal;
    const buffer = terminal.buffer.active;
    const colour = (isDefault, isPalette, value) => (isDefault ? -1 : isPalette ? value : -2);
    const rows = [];
    for (let y = 0; y < terminal.rows; y++) {
      const line = buffer.getLine(buffer.baseY + y);
      const runs = [];
      let last = null;
      let count = 0;
      for (let x = 0; x < terminal.cols; x++) {
        const cell = line.getCell(x);
        const blank = cell.getChars() === '' || cell.getChars() === ' ';
        const foreground = colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor());
        const text = `${blank ? '_' : foreground}/` +
                     `${colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor())}` +
                     `${cell.isBlink() ? 'b' : ''}`;
        if (text !== last) {
          if (count > 0) runs.push(`${last}*${count}`);
          last = text;
          count = 0;
        }
        count++;
      }
      runs.push(`${last}*${count}`);
      rows.push(runs.join(' '));
    }
    return { cells: rows, cursor: `cursor ${buffer.cursorY + 1} ${buffer.cursorX + 1}` };
  });
}

export async function until(what, check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// A key as the operator presses it on the page's terminal.
async function press(page, key) {
  if (key.type !== undefined) {
    await page.keyboard.type(key.type);
  } else if (key.ctrl !== undefined) {
    await page.keyboard.down('Control');
    await page.keyboard.press(key.ctrl);
    await page.keyboard.up('Control');
  } else {
    // Firefox's driver knows the space bar only as ' '.
    await page.keyboard.press(key.key === 'Space' ? ' ' : key.key);
  }
}

export function terminalHasFocus(page) {
  return page.evaluate(() => document.activeElement.className === 'xterm-helper-textarea');
}

// Picks `userbase` with the file button (or drops it on the page) and follows `steps` ({ wait: TEXT } or a key), then
// waits for the run's end. Returns the run's record (exit code, users, ms), the steps as
// pty_replay takes them (the keys as the bytes the terminal sent for them), the rows, and the
// time from the last key to the end (for the benchmark).
// With `drop`, the userbase is dropped on the page instead.
export async function runOnPage(page, userbase, steps, timeoutMs = 20000, drop = false) {
  const before = await page.evaluate(() => window.qlmtovelPage.runs.length);
  if (drop) {
    await page.evaluate((name, base64) => {
      const bytes = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
      const dropped = new DataTransfer();
      dropped.items.add(new File([bytes], name));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true,
                                                          cancelable: true }));
    }, path.basename(userbase), fs.readFileSync(userbase).toString('base64'));
  } else {
    const picker = await page.$('#userbase');
    await picker.uploadFile(userbase);
  }
  // (A run that ends at its opening has handed the focus on already.)
  await until('the focus in the terminal once the userbase is chosen', async () =>
    await terminalHasFocus(page) ||
    page.evaluate((count) => window.qlmtovelPage.runs.length > count, before), timeoutMs);
  const replay = [];
  let lastKeyMs = 0;
  for (const step of steps) {
    // { tones: N }: until the page has sounded N tones in this run; the POSIX build's replay
    // has no such step (its keys come from the harness one at a time).
    if (step.tones !== undefined) {
      await until(`tone ${step.tones} of the run`, () => page.evaluate((count) =>
        window.qlmtovelPage.tonesSounded() >= count, step.tones), timeoutMs);
      continue;
    }
    if (step.wait !== undefined) {
      await until(`"${step.wait}" on the page's terminal`, async () =>
        (await screenRows(page)).join('\n').includes(step.wait), timeoutMs);
      replay.push(`?${step.wait}`);
      continue;
    }
    await page.evaluate(() => { window.sentByTerminal.length = 0; });
    lastKeyMs = Date.now();
    await press(page, step);
    const sent = await until(`the bytes of ${JSON.stringify(step)}`, () =>
      page.evaluate(() => window.sentByTerminal.join('')), 5000);
    replay.push(`!${sent}`);
  }
  const record = await until('the end of the run', () => page.evaluate((count) => {
    const runs = window.qlmtovelPage.runs;
    return runs.length > count ? runs[runs.length - 1] : null;
  }, before), timeoutMs);
  const afterLastKeyMs = Date.now() - lastKeyMs;
  return { record, replay, rows: await screenRows(page), ...(await screenCells(page)),
           afterLastKeyMs };
}

// Clicks the download link (or does `activate`) and returns the bytes the browser saved, once
// the file is there
// whole: as large as the page says, with no partial download beside it (chromium's .crdownload,
// Firefox's .part, next to an empty file of the final name).
export async function takeDownload(page, activate = () => page.click('#download')) {
  const into = page.qlmDownloads;
  for (const name of fs.readdirSync(into)) fs.rmSync(path.join(into, name), { force: true });
  const expected = kTargetRecordSize *
    await page.evaluate(() => window.qlmtovelPage.runs.at(-1).users);
  await activate();
  const file = path.join(into, 'USERS.DAT');
  await until(`the download of USERS.DAT (${expected} bytes)`, () =>
    fs.existsSync(file) && fs.statSync(file).size === expected &&
    !fs.readdirSync(into).some((name) => name.endsWith('.crdownload') || name.endsWith('.part')),
  60000);
  return fs.readFileSync(file);
}

// The same keys into the POSIX program in the pseudo-terminal, in a folder of its own that
// holds a copy of the userbase under the same name, with the page's command line, on a terminal
// that reports `background` when asked (null: none). Resolves to
// { exitCode, rows, cells, cursor, target }
// (target: the bytes of its USERS.DAT, or null when there is none), and the time from the last
// key to the end.
export async function runPosix(ptyReplay, program, userbase, replay, background = null) {
  const dir = temporaryDirectory('posix');
  const name = path.basename(userbase);
  fs.copyFileSync(userbase, path.join(dir, name));
  const { stdout, stderr } = await run(ptyReplay, [...(background ? [`--background=${background}`] : []), dir, program, '3', '--', name,
     'USERS.DAT', ...replay],
                               { maxBuffer: 1 << 24, encoding: 'utf8' });
  const timed = /(\d+) ms after the last key/.exec(stderr);
  const lines = stdout.split('\n');
  const exitCode = Number(/^exit (-?\d+)$/.exec(lines[0])[1]);
  const target = path.join(dir, 'USERS.DAT');
  const bytes = fs.existsSync(target) ? fs.readFileSync(target) : null;
  fs.rmSync(dir, { recursive: true, force: true });
  return { exitCode, rows: lines.slice(1, 26), cells: lines.slice(26, 51), cursor: lines[51],
           target: bytes,
           afterLastKeyMs: timed ? Number(timed[1]) : null };
}

// The counted strings of a record after the name, and the characters each field holds.
const kCountedStringRooms = [[31, 30], [62, 15], [78, 30], [94, 8], [103, 8], [112, 8], [121, 8],
                             [1284, 80]];

// A userbase of `records` records of hostile bytes, and `tail` bytes of a record cut short
// after them. The names hold control bytes (Esc, BEL, CR, LF, Backspace, a CSI that would clear
// a screen), bytes of 0x80 and up, length bytes past the field's room and of 0; the rest is
// noise from a fixed seed, so the same call gives the same file.
export function writeAdversarialUserbase(file, records, tail = 0) {
  const bytes = Buffer.alloc(records * kSourceRecordSize + tail);
  let seed = 0x2545f491;
  for (let i = 0; i < bytes.length; i++) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    bytes[i] = seed & 0xff;
  }
  const names = [
    [255, Buffer.from('Overlong name that runs past the room it has')],
    [12, Buffer.from('\x1b[2J\x07\r\n\b\x1bc\x00\x7f', 'latin1')],
    [16, Buffer.from([0x80, 0x81, 0x82, 0x9b, 0xa0, 0xb0, 0xc4, 0xcd, 0xdb, 0xe1, 0xfe, 0xff,
                      0x01, 0x02, 0x0e, 0x1f])],
    [0, Buffer.from('left unread after a length of 0')],
    [30, Buffer.from('Exactly thirty characters long')],
  ];
  names.forEach(([length, text], index) => {
    const at = index * kSourceRecordSize;
    if (at >= records * kSourceRecordSize) return;
    bytes[at] = length;
    text.copy(bytes, at + 1, 0, Math.min(text.length, 30));
  });
  // The first record is what tells a userbase from other bytes: but for its overlong name, each
  // of its counted strings stays within its field's room (the phone's 30 with its run-on).
  if (records > 0) {
    for (const [offset, room] of kCountedStringRooms) bytes[offset] %= room + 1;
  }
  fs.writeFileSync(file, bytes);
}
