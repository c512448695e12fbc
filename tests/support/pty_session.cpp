// The program runs on the slave side of a pseudo-terminal as the session leader with it as its
// controlling terminal, so Ctrl-C typed into the master reaches it as SIGINT, as on a real
// terminal. The master side feeds libvterm, whose answers (the cursor position report) are
// written back to the master as a terminal would send them. The harness keeps a slave
// descriptor of its own: the terminal's settings can be read after the program has ended, and
// the master never sees a hang-up that would lose output still in transit.
#include "tests/support/pty_session.h"
#include "tests/support/child_process.h"
#include "tests/support/descriptors.h"
#include "tests/support/utf8.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long long nowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void trimTrailingBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

struct PtySession::State {
  int master = -1;
  int slave = -1;
  pid_t pid = -1;
  bool exited = false;
  int status = -1;
  int rows = 25;
  int columns = 80;
  int bells = 0;
  std::string scrolledOff;  // rows that left the top, each ended by '\n'
  bool cursorVisible = true;
  int cursorHidings = 0;
  int answerDelayMs = 0;
  bool holdAnswers = false;
  int backgroundQueries = 0;
  int answers = 0;
  int c1Bytes = 0;
  std::string received;          // every byte the program wrote to the terminal
  std::string backgroundAnswer;  // empty: the colour is not answered
  bool latin1 = false;
  // The terminal's answers not yet sent, when they are delayed, each with the time it is due.
  std::vector<std::pair<long long, std::string>> heldAnswers;
  std::vector<std::string> scriptedAnswers;  // sent instead of the first answer
  int answerGapMs = 0;
  termios before = {};
  VTerm* terminal = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks = {};
  VTermParserCallbacks fallbacks = {};

  // Reads what the program wrote within `timeoutMs` (0: only what is there now) into the
  // terminal; true when anything came.
  bool pumpOnce(int timeoutMs) {
    sendDueAnswers();
    if (!heldAnswers.empty()) {
      const long long untilDue = heldAnswers.front().first - nowMs();
      if (untilDue < timeoutMs) timeoutMs = untilDue < 0 ? 0 : static_cast<int>(untilDue);
    }
    pollfd readable = {master, POLLIN, 0};
    if (poll(&readable, 1, timeoutMs) <= 0) return false;
    bool any = false;
    char buffer[8192];
    for (;;) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        receive(buffer, static_cast<std::size_t>(got));
        any = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;  // EAGAIN: all read for now
    }
    return any;
  }

  // What the program wrote, into the terminal.
  void receive(const char* bytes, std::size_t length) {
    received.append(bytes, length);
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte >= 0x80 && byte <= 0x9F) ++c1Bytes;
    }
    if (!latin1) {
      vterm_input_write(terminal, bytes, length);
      return;
    }
    const std::string arriving = latin1AsTerminalInput(std::string_view(bytes, length));
    vterm_input_write(terminal, arriving.data(), arriving.size());
  }

  void writeToMaster(const char* bytes, std::size_t length) {
    while (length > 0) {
      const ssize_t put = write(master, bytes, length);
      if (put > 0) {
        bytes += put;
        length -= static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EAGAIN) {
        // The program is not reading its input: keep its output moving meanwhile.
        pumpOnce(10);
      } else if (!(put < 0 && errno == EINTR)) {
        return;
      }
    }
  }

  void answer(const char* bytes, std::size_t length) {
    ++answers;
    if (!scriptedAnswers.empty()) {
      // The first answer is the position report: the script goes in its place, and only once.
      long long due = answersDueFrom() + answerDelayMs;
      for (const std::string& piece : scriptedAnswers) {
        heldAnswers.emplace_back(due, piece);
        due += answerGapMs;
      }
      scriptedAnswers.clear();
      answerGapMs = -1;  // from now on the terminal answers nothing
      return;
    }
    if (answerGapMs < 0) return;
    if (answerDelayMs <= 0 && !holdAnswers) {
      writeToMaster(bytes, length);
      return;
    }
    // Delayed answers go out together, as over a slow link.
    if (heldAnswers.empty()) {
      heldAnswers.emplace_back(answersDueFrom() + answerDelayMs, std::string());
    }
    heldAnswers.back().second.append(bytes, length);
  }

  // Held answers are due from a time that never comes, until releaseAnswers() moves them.
  static constexpr long long kHeldMs = 1LL << 60;
  long long answersDueFrom() const { return holdAnswers ? kHeldMs : nowMs(); }

  void sendDueAnswers() {
    while (!heldAnswers.empty() && nowMs() >= heldAnswers.front().first) {
      const std::string due = std::move(heldAnswers.front().second);
      heldAnswers.erase(heldAnswers.begin());
      writeToMaster(due.data(), due.size());
    }
  }

  bool reapChild() {
    if (exited || pid <= 0) return exited;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    exited = true;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell found = {};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &found);
    return found;
  }
};

PtySession::PtySession(const std::string& program, PtyOptions options) : state_(new State) {
  State& s = *state_;
  s.rows = options.rows;
  s.columns = options.columns;
  if (!openPseudoTerminal(&s.master, &s.slave, options.rows, options.columns)) {
    ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
    return;
  }
  fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
  if (!options.signalKeys) {
    termios noSignals = {};
    tcgetattr(s.slave, &noSignals);
    noSignals.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    tcsetattr(s.slave, TCSANOW, &noSignals);
  }
  tcgetattr(s.slave, &s.before);
  s.answerDelayMs = options.answerDelayMs;
  s.holdAnswers = options.holdAnswers;
  s.scriptedAnswers = options.scriptedAnswers;
  s.answerGapMs = options.answerGapMs;
  s.latin1 = options.latin1;
  if (!options.backgroundColor.empty()) {
    s.backgroundAnswer =
        "\x1b]11;" + options.backgroundColor + (options.backgroundEndsWithBell ? "\a" : "\x1b\\");
  }

  s.terminal = vterm_new(options.rows, options.columns);
  vterm_set_utf8(s.terminal, 1);
  s.screen = vterm_obtain_screen(s.terminal);
  s.callbacks.bell = [](void* user) {
    ++static_cast<State*>(user)->bells;
    return 1;
  };
  s.callbacks.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
    auto* state = static_cast<State*>(user);
    std::string text;
    for (int i = 0; i < columns; ++i) {
      if (cells[i].chars[0] == static_cast<std::uint32_t>(-1)) continue;
      appendUtf8(text, cells[i].chars[0] == 0 ? U' ' : cells[i].chars[0]);
    }
    trimTrailingBlanks(text);
    state->scrolledOff += text + "\n";
    return 1;
  };
  s.callbacks.settermprop = [](VTermProp property, VTermValue* value, void* user) {
    auto* state = static_cast<State*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) {
      if (state->cursorVisible && !value->boolean) ++state->cursorHidings;
      state->cursorVisible = value->boolean;
    }
    return 1;
  };
  vterm_screen_set_callbacks(s.screen, &s.callbacks, &s);
  // libvterm answers no OSC 11; the harness answers it as a terminal with that colour does, in
  // order with the other answers.
  s.fallbacks.osc = [](const char* command, std::size_t length, void* user) {
    auto* state = static_cast<State*>(user);
    if (std::string_view(command, length) != "11;?") return 0;
    ++state->backgroundQueries;
    const std::string& answer = state->backgroundAnswer;
    if (!answer.empty() && state->scriptedAnswers.empty()) {
      state->answer(answer.data(), answer.size());
    }
    return 1;
  };
  vterm_state_set_unrecognised_fallbacks(vterm_obtain_state(s.terminal), &s.fallbacks, &s);
  vterm_screen_reset(s.screen, 1);  // libvterm 0.1.4 crashes on input before a reset
  vterm_output_set_callback(
      s.terminal,
      [](const char* bytes, std::size_t length, void* user) {
        static_cast<State*>(user)->answer(bytes, length);
      },
      &s);
  // The cursor stands where a shell left it; the program asks for it.
  const std::string position =
      "\x1b[" + std::to_string(options.startRow) + ";1H" + options.shellText;
  vterm_input_write(s.terminal, position.data(), position.size());

  // Standard output redirected to a file, the keys still from the terminal.
  int output = kInheritStream;
  if (!options.outputFile.empty()) {
    output = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
      ADD_FAILURE() << "open " << options.outputFile << ": " << std::strerror(errno);
      return;
    }
  }
  s.pid = startChild(program, {.arguments = options.arguments,
                               .environment = options.environment,
                               .workingDirectory = options.workingDirectory,
                               .output = output,
                               .controllingTerminal = s.slave});
  if (output >= 0) close(output);
}

PtySession::~PtySession() {
  State& s = *state_;
  if (s.pid > 0 && !s.reapChild()) {
    kill(s.pid, SIGKILL);
    int ignored = 0;
    waitpid(s.pid, &ignored, 0);
  }
  if (s.master >= 0) close(s.master);
  if (s.slave >= 0) close(s.slave);
  if (s.terminal != nullptr) vterm_free(s.terminal);
  delete state_;
}

void PtySession::send(std::string_view bytes) { state_->writeToMaster(bytes.data(), bytes.size()); }

bool PtySession::waitForText(std::string_view text, int timeoutMs) {
  const long long deadline = nowMs() + timeoutMs;
  for (;;) {
    if (screen().find(text) != std::string::npos) return true;
    const long long left = deadline - nowMs();
    if (left <= 0) return false;
    state_->pumpOnce(static_cast<int>(left < 20 ? left : 20));
  }
}

int PtySession::waitForExit(int timeoutMs) {
  State& s = *state_;
  if (s.pid <= 0) return -1;
  const long long deadline = nowMs() + timeoutMs;
  while (!s.reapChild()) {
    if (nowMs() >= deadline) return -1;
    s.pumpOnce(10);
  }
  // What the program wrote last may still be on its way through the terminal driver.
  while (s.pumpOnce(50)) {
  }
  return s.status;
}

void PtySession::pump(int ms) {
  const long long deadline = nowMs() + ms;
  for (long long left = ms; left > 0; left = deadline - nowMs()) {
    state_->pumpOnce(static_cast<int>(left));
  }
}

std::string PtySession::row(int row) const {
  std::string text;
  if (row < 1 || row > state_->rows) return text;
  for (int column = 1; column <= state_->columns; ++column) {
    const VTermScreenCell cell = state_->cell(row, column);
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;  // right half of a wide glyph
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      appendUtf8(text, cell.chars[i]);
    }
  }
  trimTrailingBlanks(text);
  return text;
}

std::string PtySession::screen() const {
  std::string text;
  for (int r = 1; r <= state_->rows; ++r) {
    text += row(r);
    text += '\n';
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string PtySession::transcript() const { return state_->scrolledOff + screen(); }

int PtySession::foreground(int row, int column) const {
  const VTermScreenCell cell = state_->cell(row, column);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx;
  return -2;  // a direct RGB colour: the console never sends one
}

int PtySession::background(int row, int column) const {
  const VTermScreenCell cell = state_->cell(row, column);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg)) return cell.bg.indexed.idx;
  return -2;
}

bool PtySession::blink(int row, int column) const { return state_->cell(row, column).attrs.blink; }

std::pair<int, int> PtySession::cursor() const {
  VTermPos position = {};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->terminal), &position);
  return {position.row + 1, position.col + 1};
}

int PtySession::bells() const { return state_->bells; }

bool PtySession::cursorVisible() const { return state_->cursorVisible; }

int PtySession::cursorHidings() const { return state_->cursorHidings; }

int PtySession::backgroundQueries() const { return state_->backgroundQueries; }

int PtySession::answers() const { return state_->answers; }

int PtySession::c1Bytes() const { return state_->c1Bytes; }

const std::string& PtySession::received() const { return state_->received; }

const termios& PtySession::settingsBefore() const { return state_->before; }

termios PtySession::settingsNow() const {
  termios now = {};
  tcgetattr(state_->slave, &now);
  return now;
}

void PtySession::resize(int rows, int columns) {
  State& s = *state_;
  s.pumpOnce(0);
  vterm_set_size(s.terminal, rows, columns);
  s.rows = rows;
  s.columns = columns;
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(s.master, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground group
}

void PtySession::signal(int signalNumber) {
  if (state_->pid > 0 && !state_->exited) kill(state_->pid, signalNumber);
}

void PtySession::releaseAnswers() {
  State& s = *state_;
  if (!s.holdAnswers) return;
  s.holdAnswers = false;
  const long long now = nowMs();
  for (auto& [due, bytes] : s.heldAnswers) due = due - State::kHeldMs + now;
  s.sendDueAnswers();
}

int PtySession::pid() const { return state_->pid; }
