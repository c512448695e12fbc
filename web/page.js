// The page around the converter: three steps on one screen. The userbase is chosen (dropped,
// picked with the file dialogue, or the sample built into the page), the program runs on it in
// an 80 x 25 terminal (xterm.js) with the options of the form before it, and USERS.DAT is offered
// when the run has converted. Each run is an instance of the program (createQlmtovel, from
// qlmtovel.js) with its own in-memory file system: the userbase is copied into it, USERS.DAT
// read out of it. The next instance is made while the page waits, so a pick starts at once.
// Nothing is sent anywhere.
'use strict';

(function () {
  const kTarget = 'USERS.DAT';
  const kSourceRecordSize = 1781;
  const kTargetRecordSize = 1000;
  const kCtrlC = 3;

  // The PC's screen: black, whatever the page's appearance, so the program's question for the
  // background gets a dark answer and it writes its colours straight on it. The colours are the
  // PC's sixteen, light blue (the program's values) a little lighter, so that it passes WCAG AA
  // on black (5.7:1 instead of 4.1:1).
  const kTheme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    selectionBackground: '#5555aa',
    black: '#000000', blue: '#0000aa', green: '#00aa00', cyan: '#00aaaa',
    red: '#aa0000', magenta: '#aa00aa', yellow: '#aa5500', white: '#aaaaaa',
    brightBlack: '#555555', brightBlue: '#6b77ff', brightGreen: '#55ff55', brightCyan: '#55ffff',
    brightRed: '#ff5555', brightMagenta: '#ff55ff', brightYellow: '#ffff55', brightWhite: '#ffffff',
  };
  const kColumns = 80;
  const kRows = 25;
  const kLargestFontPx = 20;
  const kSmallestFontPx = 4;
  const terminalBox = document.getElementById('terminal');
  const terminal = new Terminal({
    cols: kColumns,
    rows: kRows,
    cursorBlink: true,
    fontFamily: '"DejaVu Sans Mono", Menlo, Consolas, "Liberation Mono", monospace',
    fontSize: 16,
    // A PC's screen keeps nothing above its top row; nor does a scroll bar cover its last column.
    scrollback: 0,
    theme: kTheme,
  });
  terminal.open(terminalBox);

  // The font size at which the 80 columns fill the room's width and the 25 rows the window's
  // height (all of it on a short screen, a phone held sideways; five eighths of it on a taller
  // one, where the steps around it stay in sight), in quarter pixels: the screen is measured at
  // the current size and scaled, then made smaller while it still overflows either way.
  const terminalRoom = terminalBox.parentElement;
  const kShortWindowPx = 600;
  function fitTerminal() {
    const screen = terminalBox.querySelector('.xterm-screen');
    if (!screen) return;
    const style = getComputedStyle(terminalBox);
    const across = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    const down = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    const width = terminalRoom.clientWidth - across;
    const height = window.innerHeight < kShortWindowPx
      ? window.innerHeight - down - 4 : window.innerHeight * 0.62;
    if (width <= 0 || height <= 0) return;
    const fits = () => {
      const box = screen.getBoundingClientRect();
      return box.width <= width + 0.5 && box.height <= height + 0.5;
    };
    let size = terminal.options.fontSize;
    const box = screen.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) {
      size = size * Math.min(width / box.width, height / box.height);
    }
    size = Math.floor(Math.min(size, kLargestFontPx) * 4) / 4;
    size = Math.max(size, kSmallestFontPx);
    for (let tries = 0; tries < 40; tries++) {
      if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
      if (fits() || size <= kSmallestFontPx) break;
      size -= 0.25;
    }
    // Cells are whole device pixels wide: a size or two larger may still fit, in taller glyphs.
    for (let tries = 0; tries < 8 && size + 0.25 <= kLargestFontPx; tries++) {
      terminal.options.fontSize = size + 0.25;
      if (!fits()) {
        terminal.options.fontSize = size;
        break;
      }
      size += 0.25;
    }
  }
  fitTerminal();
  new ResizeObserver(() => fitTerminal()).observe(terminalRoom);
  window.addEventListener('resize', fitTerminal);
  if (document.fonts) document.fonts.ready.then(fitTerminal);

  const picker = document.getElementById('userbase');
  const sampleButton = document.getElementById('sample');
  const fileInfo = document.getElementById('file-info');
  const outcome = document.getElementById('outcome');
  const offer = document.getElementById('offer');
  const download = document.getElementById('download');
  const downloadDetail = document.getElementById('download-detail');
  const again = document.getElementById('again');
  const another = document.getElementById('another');
  const optionsForm = document.getElementById('options-form');
  const acpName = document.getElementById('acp-name');
  const batch = document.getElementById('batch');
  const acpMap = document.getElementById('acp-map');
  const commandLine = document.getElementById('command-line');
  const encoder = new TextEncoder();
  const outcomeAtStart = outcome.innerHTML;

  // The run under way, or null; its keys, the terminal's output and the tone.
  let run = null;
  let lastPicked = null;  // the run whose file the page describes
  let audio = null;
  const runs = [];  // what each run ended with, for anyone looking in (the tests)

  function silence(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // A turn of the event loop without the 4 ms that a browser puts on timers set from timers.
  const turns = new MessageChannel();
  const turnsWaiting = [];
  turns.port1.onmessage = () => turnsWaiting.shift()();
  function nextTurn() {
    return new Promise((resolve) => {
      turnsWaiting.push(resolve);
      turns.port2.postMessage(0);
    });
  }

  // Terminal writes that may wait to be parsed while the program goes on: enough to keep both
  // busy, few enough that the terminal is never far behind what the program has written.
  const kWritesAhead = 4;

  // What the program asks of the page (console/web_page.h).
  class PageSide {
    constructor() {
      this.keys = [];
      this.breakMark = false;
      this.wake = null;        // resolves a takeKeys that waits
      this.writesOwed = 0;     // terminal writes not yet parsed
      this.drained = [];       // callbacks for when they all are
      this.ended = false;
      this.tones = [];         // [frequency, milliseconds] of each tone sounded
      this.onWait = null;      // called when the program waits for a key that has not come
    }

    typed(data) {
      if (this.ended) return;
      for (const byte of encoder.encode(data)) {
        if (byte === kCtrlC) {
          // The break: as a terminal driver does, the keys typed before it go.
          this.keys.length = 0;
          this.breakMark = true;
        } else {
          this.keys.push(byte);
        }
      }
      if (this.wake) this.wake();
    }

    write(bytes) {
      this.writesOwed++;
      terminal.write(bytes, () => {
        if (--this.writesOwed === 0) {
          const callbacks = this.drained;
          this.drained = [];
          for (const callback of callbacks) callback();
        }
      });
    }

    whenDrained() {
      if (this.writesOwed === 0) return Promise.resolve();
      return new Promise((resolve) => this.drained.push(resolve));
    }

    async yieldToPage() {
      if (this.writesOwed > kWritesAhead) await this.whenDrained();
      await nextTurn();
    }

    // Up to `size` typed bytes, waiting up to `timeoutMs` (-1: without end) for the first;
    // null when a break is waiting to be taken.
    async takeKeys(size, timeoutMs) {
      if (this.keys.length === 0 && !this.breakMark) await this.whenDrained();
      // Keys typed while the terminal was still showing the output are not waited for again.
      if (this.keys.length === 0 && !this.breakMark) {
        if (this.onWait && timeoutMs < 0) this.onWait();
        await new Promise((resolve) => {
          const timer = timeoutMs >= 0 ? setTimeout(resolve, timeoutMs) : null;
          this.wake = () => {
            if (timer !== null) clearTimeout(timer);
            resolve();
          };
        });
        this.wake = null;
      }
      if (this.breakMark) return null;
      return Uint8Array.from(this.keys.splice(0, size));
    }

    keysWaiting() {
      return this.keys.length > 0 || this.breakMark;
    }

    takeBreak() {
      const mark = this.breakMark;
      this.breakMark = false;
      return mark;
    }

    discardKeys() {
      this.keys.length = 0;
    }

    async tone(frequency, ms) {
      this.tones.push([frequency, ms]);
      try {
        if (audio === null) audio = new AudioContext();
        const oscillator = audio.createOscillator();
        const gain = audio.createGain();
        oscillator.type = 'square';
        oscillator.frequency.value = frequency;
        gain.gain.value = 0.1;
        oscillator.connect(gain).connect(audio.destination);
        oscillator.start();
        oscillator.stop(audio.currentTime + ms / 1000);
      } catch (e) {
        // No sound on this machine: the wait is still the tone's length.
      }
      await silence(ms);
    }
  }

  // The program ends by exit(), which unwinds it with an ExitStatus once it has been resumed
  // from a key wait; onExit has taken the status by then.
  function isExit(error) {
    return error && error.name === 'ExitStatus';
  }
  window.addEventListener('error', (event) => {
    if (isExit(event.error)) event.preventDefault();
  });
  window.addEventListener('unhandledrejection', (event) => {
    if (isExit(event.reason)) event.preventDefault();
  });

  terminal.onData((data) => {
    if (run) run.page.typed(data);
  });
  // While a run is under way every key is the program's, Tab too; Ctrl-] (telnet's escape key)
  // leaves the terminal for the outcome below it, from where Tab goes on and Shift-Tab comes
  // back. Between runs the terminal keeps no key: Tab moves on as anywhere on the page.
  terminal.attachCustomKeyEventHandler((event) => {
    if (event.ctrlKey && !event.altKey && !event.metaKey && event.code === 'BracketRight') {
      if (event.type === 'keydown') {
        event.preventDefault();
        outcome.focus();
      }
      return false;
    }
    if (!run && event.key === 'Tab') return false;
    return true;
  });

  const numberFormat = new Intl.NumberFormat('en');
  const bytesText = (count) => `${numberFormat.format(count)} ${count === 1 ? 'byte' : 'bytes'}`;
  const usersText = (count) => `${numberFormat.format(count)} ${count === 1 ? 'user' : 'users'}`;

  function say(text, kind = '') {
    outcome.textContent = text;
    outcome.className = `outcome ${kind}`;
  }

  function showStep(step) {
    document.body.dataset.step = step;
  }

  // What the file is, from its size alone: a userbase is whole records of 1781 bytes.
  function describeFile(file) {
    fileInfo.replaceChildren();
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = file.name;
    fileInfo.append(name, ` \u00b7 ${bytesText(file.size)}`);
    const records = Math.floor(file.size / kSourceRecordSize);
    const over = file.size % kSourceRecordSize;
    const why = document.createElement('span');
    if (over !== 0) {
      why.className = 'why';
      why.textContent = `: no userbase, since ${bytesText(file.size)} are no whole number of ` +
                        `${kSourceRecordSize}-byte records (${numberFormat.format(records)} ` +
                        `and ${bytesText(over)} over).`;
      fileInfo.className = 'file-info bad';
    } else if (records === 0) {
      why.className = 'why';
      why.textContent = ': empty, it holds no user.';
      fileInfo.className = 'file-info bad';
    } else {
      why.textContent = ` \u00b7 ${usersText(records)}`;
      fileInfo.className = 'file-info';
    }
    fileInfo.append(why);
    fileInfo.hidden = false;
  }

  // The options of the command line that answer the questions, as the form sets them.
  function optionWords() {
    const words = [];
    const acp = optionsForm.elements.acp.value;
    if (acp === 'level') words.push('--acp-from-level');
    if (acp === 'name') words.push(`--acp=${acpName.value}`);
    const eall = optionsForm.elements.eall.value;
    if (eall === 'yes') words.push('--eall');
    if (eall === 'no') words.push('--no-eall');
    const map = acpMap.value.trim();
    if (map !== '') words.push(`--acp-map=${map}`);
    if (batch.checked) words.push('--batch');
    return words;
  }

  function showCommandLine() {
    const userbase = run ? run.name : 'USERBASE';
    commandLine.textContent = ['qlmtovel', ...optionWords(), '--', userbase, kTarget].join(' ');
  }
  optionsForm.addEventListener('input', (event) => {
    if (event.target === acpName) optionsForm.elements.acp.value = 'name';
    showCommandLine();
  });
  optionsForm.addEventListener('submit', (event) => event.preventDefault());
  showCommandLine();

  // The instance for the next run, made ahead. Its output and end go to whoever takes it: the
  // page side it reads `page` of, and `exited` with the exit status.
  let nextInstance = null;
  function makeInstance() {
    const taker = { page: null, exited: null };
    const ready = createQlmtovel({
      qlmPage: null,
      noInitialRun: true,
      print: (text) => taker.page && taker.page.write(encoder.encode(text + '\r\n')),
      printErr: (text) => console.warn(text),
      onExit: (code) => taker.exited && taker.exited(code),
      onAbort: () => taker.exited && taker.exited(kAborted),
    });
    return { taker, ready };
  }
  function takeInstance() {
    const instance = nextInstance || makeInstance();
    nextInstance = null;
    return instance;
  }
  function prepareNextInstance() {
    if (!nextInstance) nextInstance = makeInstance();
  }

  // Starts the program of `instance` on `side` with `args`, the userbase `bytes` in its file
  // system as `name` (held, not copied: the userbase is only read); `exited` takes its status.
  async function startProgram(instance, side, name, bytes, args, exited) {
    instance.taker.page = side;
    instance.taker.exited = exited;
    const module = await instance.ready;
    module.qlmPage = side;
    module.FS.mkdir('/convert');
    module.FS.chdir('/convert');
    module.FS.writeFile(name, bytes, { canOwn: true });
    try {
      // "--": a userbase whose name begins with "--" is a path like any other.
      module.callMain([...args, '--', name, ...(args.includes('--list') ? [] : [kTarget])]);
    } catch (e) {
      if (!isExit(e)) throw e;
      return module;  // it ended before it ever waited
    }
    // main waits on the page now; its end comes through here (onExit has taken the status).
    module.qlmProgramEnd().catch((error) => {
      if (!isExit(error)) console.error(error);
    });
    return module;
  }

  // What a run of --list asks of the page: its text, kept; no key, no terminal to ask (it asks
  // nothing), no tone.
  // Once dropped (the page started over), it never lets the program go on again: the program
  // stays where it yielded and goes with its instance.
  class ListSide {
    constructor() {
      this.chunks = [];
      this.ended = false;
      this.dropped = false;
    }
    write(bytes) { this.chunks.push(bytes); }
    whenDrained() { return Promise.resolve(); }
    yieldToPage() { return this.dropped ? new Promise(() => {}) : nextTurn(); }
    async takeKeys() { return new Uint8Array(0); }
    keysWaiting() { return false; }
    takeBreak() { return false; }
    discardKeys() {}
    async tone() {}
  }
  function concat(chunks) {
    const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  const kAborted = -1;  // the program's module stopped (out of memory, a fault in it)

  function why(code) {
    if (code === kAborted) {
      return 'The converter stopped unexpectedly (the browser console says why): nothing to take.';
    }
    if (code === 1) return 'Nothing was converted (see the terminal): no USERS.DAT to take.';
    if (code === 2) return 'The options were refused (see the terminal): nothing to take.';
    if (code === 255) return 'Stopped with Ctrl-C: nothing to take.';
    return 'The run stopped with run-time error ' + code + ' (see the terminal): nothing to take.';
  }

  function finish(current, code) {
    if (current.ended) return;
    current.ended = true;
    current.page.ended = true;
    const record = { name: current.name, args: current.args, exitCode: code, users: null, ms: 0,
                     tones: current.page.tones, timings: current.timings };
    // The terminal shows all the program wrote before the outcome is given.
    current.page.whenDrained().then(() => {
      const endedMs = performance.now();
      current.timings.convertMs = endedMs - current.timings.mainMs;
      record.ms = endedMs - current.startMs;
      if (code === 0) {
        // USERS.DAT's bytes as the file system holds them, not copied first: the Blob copies.
        const node = current.module.FS.lookupPath(`/convert/${kTarget}`).node;
        const bytes = node.contents && node.contents.subarray
          ? node.contents.subarray(0, node.usedBytes) : current.module.FS.readFile(kTarget);
        current.module = null;  // its file system, the userbase and USERS.DAT, can go
        const users = bytes.length / kTargetRecordSize;
        record.users = users;
        if (download.href.startsWith('blob:')) URL.revokeObjectURL(download.href);
        download.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        downloadDetail.textContent = `${usersText(users)}, ${bytesText(bytes.length)}`;
        say('USERS.DAT holds ' + users + (users === 1 ? ' user.' : ' users.'), 'good');
        offer.hidden = false;
        current.timings.handOverMs = performance.now() - endedMs;
      } else {
        current.module = null;
        say(why(code));
      }
      again.hidden = false;
      showStep('take');
      // The outcome in view and the next step under the keyboard: the download, or starting over.
      const next = code === 0 ? download : another;
      next.focus({ preventScroll: true });
      // The buttons in view (the list of the users below them may be longer than the window).
      document.getElementById('take-title').scrollIntoView({ block: 'nearest' });
      again.scrollIntoView({ block: 'nearest' });
      runs.push(record);
      if (run === current) run = null;
      setTimeout(prepareNextInstance, 0);
      if (!current.listed && current.bytes) {
        listNow.onclick = () => {
          listNow.hidden = true;
          listUsers(current);
        };
        listNow.hidden = false;
        acpNames.textContent = '';
        csvLink.hidden = true;
        listInfo.hidden = false;
      }
    });
  }

  async function convert(file) {
    if (run) return;  // one run at a time; "Convert another" once it has ended
    reset();
    const pickedMs = performance.now();
    const args = optionWords();
    const current = { name: file.name, args, page: new PageSide(), ended: false, module: null,
                      startMs: pickedMs, timings: {}, bytes: null, listed: false };
    run = current;
    lastPicked = current;
    describeFile(file);
    showCommandLine();
    showStep('answer');
    say(`Converting ${file.name}: answer in the terminal.`);
    terminalBox.classList.remove('idle');
    terminal.focus();
    // The step in view, and the terminal whole where the window holds no more than it.
    document.getElementById('step-answer').scrollIntoView({ block: 'nearest' });
    terminalBox.scrollIntoView({ block: 'nearest' });
    const instance = takeInstance();
    let bytes;
    try {
      bytes = await readWhole(file);
    } catch (error) {
      run = null;
      say(`${file.name} cannot be read: ${error.message}`);
      again.hidden = false;
      showStep('take');
      return;
    }
    const readMs = performance.now();
    current.timings.readMs = readMs - pickedMs;
    current.bytes = bytes;
    // The list of the users once the program waits for the operator, never while it converts.
    // A batch run never waits: its list is a click away once it has ended (made in about the
    // time the conversion takes, it would come beside the conversion or the browser's saving
    // of USERS.DAT, and slow them down by as much).
    current.page.onWait = () => listUsers(current);
    const started = startProgram(instance, current.page, file.name, bytes, args,
                                 (code) => finish(current, code));
    current.timings.mainMs = performance.now();
    current.timings.startMs = current.timings.mainMs - readMs;
    current.module = await started;
  }

  // The file's bytes, read in pieces of 16 MB at once into one buffer: a large userbase comes
  // in about two thirds of the time that reading it as one piece takes (350 against 520 ms for
  // 178 MB in chromium).
  const kReadPiece = 16 << 20;
  async function readWhole(file) {
    const bytes = new Uint8Array(file.size);
    const pieces = [];
    for (let at = 0; at < file.size; at += kReadPiece) {
      pieces.push(file.slice(at, at + kReadPiece).arrayBuffer()
        .then((piece) => bytes.set(new Uint8Array(piece), at)));
    }
    await Promise.all(pieces);
    return bytes;
  }

  // The users of the userbase as --list --csv gives them with the run's options: their ACP
  // names with the count of each, and the whole list as a CSV download.
  const listInfo = document.getElementById('list-info');
  const acpNames = document.getElementById('acp-names');
  const csvLink = document.getElementById('csv');
  const listNow = document.getElementById('list-now');
  const usersRoom = document.getElementById('users-room');
  const usersCaption = document.getElementById('users-caption');
  const usersBody = document.querySelector('#users tbody');
  const kUsersShown = 10;
  async function listUsers(current) {
    if (current.listed || !current.bytes) return;
    current.listed = true;
    const side = new ListSide();
    current.listSide = side;
    const args = ['--list', '--csv', ...current.args.filter((word) => word !== '--batch')];
    const code = await new Promise((resolve) => {
      startProgram(makeInstance(), side, current.name, current.bytes, args, resolve);
    });
    if (current !== lastPicked) return;  // started over meanwhile
    const bytes = concat(side.chunks);
    const rows = parseCsv(new TextDecoder().decode(bytes)).slice(1);
    if (code !== 0) {
      acpNames.textContent = 'No list of the users: the converter refused it (see the terminal).';
      listInfo.hidden = false;
      csvLink.hidden = true;
      usersRoom.hidden = true;
      return;
    }
    // ACP name -> [users, lowest level]; in the order of their lowest level, as the program's
    // own summary gives them.
    const names = new Map();
    for (const [, , level, acp] of rows) {
      const entry = names.get(acp) || [0, Infinity];
      entry[0]++;
      entry[1] = Math.min(entry[1], Number(level));
      names.set(acp, entry);
    }
    const ordered = [...names].sort((a, b) => a[1][1] - b[1][1]);
    acpNames.textContent = `${usersText(rows.length)}; ACP names: ` +
      ordered.map(([name, [users]]) => `${name} (${numberFormat.format(users)})`).join(', ');
    showFirstUsers(rows);
    if (csvLink.href.startsWith('blob:')) URL.revokeObjectURL(csvLink.href);
    csvLink.href = URL.createObjectURL(new Blob([bytes], { type: 'text/csv' }));
    csvLink.download = `${current.name.replace(/\.[^.]*$/, '') || current.name}.csv`;
    csvLink.hidden = false;
    listInfo.hidden = false;
    window.qlmtovelPage.listed.push({ name: current.name, args, exitCode: code,
                                      users: rows.length });
  }

  // The first users of the list as a table; the CSV has them all.
  function showFirstUsers(rows) {
    const shown = rows.slice(0, kUsersShown);
    usersBody.replaceChildren(...shown.map((row) => {
      const line = document.createElement('tr');
      ['number', 'name', 'level', 'acp', 'eall'].forEach((kind, column) => {
        const cell = document.createElement('td');
        cell.className = kind;
        cell.textContent = row[column];
        line.append(cell);
      });
      return line;
    }));
    if (rows.length > shown.length) {
      usersCaption.textContent =
        `The first ${shown.length} of ${usersText(rows.length)}; the CSV holds them all.`;
    } else {
      usersCaption.textContent =
        rows.length === 1 ? 'The one user.' : `All ${usersText(rows.length)}.`;
    }
    usersRoom.hidden = shown.length === 0;
  }

  // RFC 4180: fields by commas, lines by CR LF, a quoted field's quote doubled.
  function parseCsv(text) {
    const rows = [];
    let row = [];
    let field = '';
    let quoted = false;
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') {
          field += '"';
          i++;
        } else if (c === '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c === '"') {
        quoted = true;
      } else if (c === ',') {
        row.push(field);
        field = '';
      } else if (c === '\n') {
        row.push(field.replace(/\r$/, ''));
        rows.push(row);
        row = [];
        field = '';
      } else {
        field += c;
      }
    }
    if (field !== '' || row.length > 0) rows.push([...row, field]);
    return rows;
  }

  function reset() {
    terminal.reset();
    outcome.innerHTML = outcomeAtStart;
    outcome.className = 'outcome';
    offer.hidden = true;
    again.hidden = true;
    downloadDetail.textContent = '';
    listInfo.hidden = true;
    csvLink.hidden = true;
    listNow.hidden = true;
    usersRoom.hidden = true;
  }

  picker.addEventListener('change', () => {
    if (picker.files.length > 0) convert(picker.files[0]);
    picker.value = '';
  });
  // The sample userbase, inlined in sample.js as hexadecimal digits: a page opened from a
  // folder may fetch nothing, not even its own files.
  sampleButton.addEventListener('click', () => {
    const sample = window.qlmtovelSample;
    const bytes = new Uint8Array(sample.hex.length / 2);
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(sample.hex.substr(i * 2, 2), 16);
    convert(new File([bytes], sample.name));
  });
  another.addEventListener('click', () => {
    if (run) return;
    if (lastPicked && lastPicked.listSide) lastPicked.listSide.dropped = true;
    lastPicked = null;
    reset();
    terminal.blur();
    terminalBox.classList.add('idle');
    fileInfo.hidden = true;
    showStep('choose');
    showCommandLine();
    window.scrollTo(0, 0);
    picker.focus();
  });

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = event.dataTransfer ? event.dataTransfer.files : [];
    if (files.length > 0) convert(files[0]);
  });

  // On a phone, either way up, the form leads, open: typing in the terminal is hard there.
  if (window.matchMedia('(max-width: 600px), (max-height: 500px)').matches) {
    document.getElementById('options').open = true;
  }

  prepareNextInstance();

  // For a look from outside (the browser tests): the terminal's rows and the runs so far.
  window.qlmtovelPage = {
    terminal,
    runs,
    listed: [],  // the lists of users made, as runs is the conversions
    rows() {
      const buffer = terminal.buffer.active;
      const rows = [];
      for (let y = 0; y < terminal.rows; y++) {
        const line = buffer.getLine(buffer.baseY + y);
        rows.push(line ? line.translateToString(true) : '');
      }
      return rows;
    },
    running() {
      return run !== null;
    },
    // The tones the run under way has sounded so far.
    tonesSounded() {
      return run ? run.page.tones.length : 0;
    },
  };
})();
