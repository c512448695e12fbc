// The page around the converter: an 80 x 25 terminal (xterm.js), the userbase picked or
// dropped, the program started on it with the two paths, and USERS.DAT offered when the run
// has converted. Each run is a new instance of the program (createQlmtovel, from qlmtovel.js),
// with its own in-memory file system: the userbase is copied into it, USERS.DAT read out of it.
// Nothing is sent anywhere.
'use strict';

(function () {
  const kTarget = 'USERS.DAT';
  const kTargetRecordSize = 1000;
  const kCtrlC = 3;

  // The terminal follows the system's light or dark appearance, as a terminal window does. It
  // tells the program its background when asked, so on a light one the program puts the PC's
  // black behind its text, as on any light terminal.
  const kThemes = {
    dark: { background: '#000000', foreground: '#ffffff', cursor: '#ffffff',
            cursorAccent: '#000000' },
    light: { background: '#ffffff', foreground: '#000000', cursor: '#000000',
             cursorAccent: '#ffffff' },
  };
  const lightAppearance = window.matchMedia('(prefers-color-scheme: light)');
  const theme = () => kThemes[lightAppearance.matches ? 'light' : 'dark'];
  const terminalBox = document.getElementById('terminal');
  const terminal = new Terminal({
    cols: 80,
    rows: 25,
    cursorBlink: true,
    fontFamily: 'monospace',
    fontSize: 16,
    scrollback: 1000,
    theme: theme(),
  });
  terminal.open(terminalBox);
  terminalBox.style.background = theme().background;
  lightAppearance.addEventListener('change', () => {
    terminal.options.theme = theme();
    terminalBox.style.background = theme().background;
  });
  terminal.focus();

  const picker = document.getElementById('userbase');
  const outcome = document.getElementById('outcome');
  const offer = document.getElementById('offer');
  const download = document.getElementById('download');
  const again = document.getElementById('again');
  const another = document.getElementById('another');
  const encoder = new TextEncoder();

  // The run under way, or null; its keys, the terminal's output and the tone.
  let run = null;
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

  // What the program asks of the page (platform/web_page.h).
  class PageSide {
    constructor() {
      this.keys = [];
      this.breakMark = false;
      this.wake = null;        // resolves a takeKeys that waits
      this.writesOwed = 0;     // terminal writes not yet parsed
      this.drained = [];       // callbacks for when they all are
      this.ended = false;
      this.tones = [];         // [frequency, milliseconds] of each tone sounded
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

  function say(text) {
    outcome.textContent = text;
  }

  const kAborted = -1;  // the program's module stopped (out of memory, a fault in it)

  function why(code) {
    if (code === kAborted) {
      return 'The converter stopped unexpectedly (the browser console says why): nothing to take.';
    }
    if (code === 1) return 'Nothing was converted (see the terminal): no USERS.DAT to take.';
    if (code === 255) return 'Stopped with Ctrl-C: nothing to take.';
    return 'The run stopped with run-time error ' + code + ' (see the terminal): nothing to take.';
  }

  function finish(current, code) {
    if (current.ended) return;
    current.ended = true;
    current.page.ended = true;
    const record = { name: current.name, exitCode: code, users: null, ms: 0,
                     tones: current.page.tones };
    // The terminal shows all the program wrote before the outcome is given.
    current.page.whenDrained().then(() => {
      record.ms = performance.now() - current.startMs;
      if (code === 0) {
        const bytes = current.module.FS.readFile(kTarget);
        current.module = null;  // its file system, the userbase and USERS.DAT, can go
        const users = bytes.length / kTargetRecordSize;
        record.users = users;
        if (download.href.startsWith('blob:')) URL.revokeObjectURL(download.href);
        download.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        say('USERS.DAT holds ' + users + (users === 1 ? ' user.' : ' users.'));
        offer.hidden = false;
      } else {
        current.module = null;
        say(why(code));
      }
      again.hidden = false;
      runs.push(record);
      if (run === current) run = null;
    });
  }

  async function convert(file) {
    if (run) return;  // one run at a time; "Convert another" once it has ended
    reset();
    const current = { name: file.name, page: new PageSide(), ended: false, module: null };
    run = current;
    say('Converting ' + file.name + ': answer in the terminal.');
    terminal.focus();
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      run = null;
      say(`${file.name} cannot be read: ${error.message}`);
      again.hidden = false;
      return;
    }
    current.startMs = performance.now();
    const module = await createQlmtovel({
      qlmPage: current.page,
      noInitialRun: true,
      print: (text) => current.page.write(encoder.encode(text + '\r\n')),
      printErr: (text) => console.warn(text),
      onExit: (code) => finish(current, code),
      onAbort: () => finish(current, kAborted),
    });
    current.module = module;
    module.FS.mkdir('/convert');
    module.FS.chdir('/convert');
    // The file system takes the bytes over instead of copying them: a large userbase is held
    // once.
    module.FS.writeFile(file.name, bytes, { canOwn: true });
    try {
      // "--": a userbase whose name begins with "--" is a path like any other.
      module.callMain(['--', file.name, kTarget]);
    } catch (e) {
      if (!isExit(e)) throw e;
    }
  }

  function reset() {
    terminal.reset();
    say('');
    offer.hidden = true;
    again.hidden = true;
  }

  picker.addEventListener('change', () => {
    if (picker.files.length > 0) convert(picker.files[0]);
    picker.value = '';
  });
  another.addEventListener('click', () => {
    if (run) return;
    reset();
    picker.focus();
  });

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = event.dataTransfer ? event.dataTransfer.files : [];
    if (files.length > 0) convert(files[0]);
  });

  // For a look from outside (the browser tests): the terminal's rows and the runs so far.
  window.qlmtovelPage = {
    terminal,
    runs,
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
    // The tones of the run under way so far.
    tones() {
      return run === null ? [] : run.page.tones.slice();
    },
  };
})();
