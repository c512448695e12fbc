// Terminal settings and signals. The settings are taken once, before anything changes them, so
// every way out puts back exactly what the user had. Handlers that end or stop the process use
// only async-signal-safe calls (tcsetattr, write, poll, sigaction, sigprocmask, raise).
//
// tcsetattr from a process that is not in the terminal's foreground raises SIGTTOU, which
// would stop the process instead of letting it put the terminal back; SIGTTOU is blocked
// around the restore (never around raw mode), which the terminal driver takes as leave to
// proceed. Raw mode after SIGCONT is only taken up in the foreground, so a program sent on in
// the background never puts the shell's terminal into raw mode.
#include "console/terminal_modes.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "process/clock.h"
#include "process/program_end.h"
#include "process/write_all.h"

namespace {

termios savedSettings;
termios rawSettings;
int terminalFd = -1;
volatile std::sig_atomic_t settingsTaken = 0;
volatile std::sig_atomic_t rawActive = 0;  // the terminal is in raw mode now
volatile std::sig_atomic_t rawWanted = 0;  // raw mode is to be taken up again after a stop

int resetFd = -1;
volatile std::sig_atomic_t colorResetWanted = 0;

volatile std::sig_atomic_t cursorMidRow = 0;
volatile std::sig_atomic_t cursorHidden = 0;
// An answer of the terminal still owed, and until when (monotonic milliseconds).
volatile std::sig_atomic_t answerOwed = 0;
volatile long long answerDeadlineMs = 0;

volatile std::sig_atomic_t breakMark = 0;
volatile std::sig_atomic_t resizeMark = 0;
volatile std::sig_atomic_t continueMark = 0;

// The signal handlers of a crash run here, so a stack overflow still restores the terminal.
alignas(16) char alternateStack[64 * 1024];

constexpr char kColorReset[] = "\x1b[0m";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kNewLine[] = "\r\n";
// Every signal whose default action ends the process, apart from SIGINT (the break), SIGPIPE
// and SIGXFSZ (turned into write errors) and the crash signals below; the real-time signals
// SIGRTMIN..SIGRTMAX as well, where the system has them. SIGIO and SIGPWR end a process only on
// Linux: the BSDs and macOS, where they exist, ignore them by default, and a handler here would
// put the terminal back and remove the target for a signal that ends nothing. SIGSTKFLT is
// Linux's alone, and not on every processor.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP,
#if defined(__linux__)
    SIGIO,
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void applySavedSettings() {
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTTOU);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  while (tcsetattr(terminalFd, TCSANOW, &savedSettings) != 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Raw mode keeps the driver from flushing on a signal key (NOFLSH): for Ctrl-\ and Ctrl-Z the
// keys typed ahead are dropped here, as the driver would have dropped them, and not left for
// the shell.
void dropTypeAheadOfSignalKey(int signalNumber) {
  if (!rawActive || (signalNumber != SIGQUIT && signalNumber != SIGTSTP)) return;
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTTOU);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  tcflush(terminalFd, TCIFLUSH);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// What fails here cannot be helped: the process is ending or stopping.
void writeToTerminal(const char* bytes, std::size_t length) {
  writeAll(resetFd, bytes, length, kHandlerWaitMs);
}

// What the files left unfinished, undone, and the line that tells what became of the target.
void undoUnfinishedWork() {
  const std::string_view told = undoUnfinishedFiles();
  if (told.empty()) return;
  if (writeAll(STDOUT_FILENO, told.data(), told.size(), kHandlerWaitMs) == 0) {
    writeAll(STDOUT_FILENO, kNewLine, sizeof kNewLine - 1, kHandlerWaitMs);
  }
}

// The terminal's answer to the position question ends in `R`: reads and drops input until it has
// come or its deadline has passed, then drops whatever else of it came, so that none of it is
// left for the shell. Only poll, read, clock_gettime and tcflush: async-signal-safe.
void dropOwedAnswer() {
  if (!answerOwed || !rawActive) return;
  answerOwed = 0;
  for (;;) {
    const long long left = answerDeadlineMs - monotonicMilliseconds();
    if (left <= 0) break;
    pollfd readable = {terminalFd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char bytes[256];
    const ssize_t got = read(terminalFd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || std::memchr(bytes, 'R', static_cast<std::size_t>(got)) != nullptr) break;
  }
  tcflush(terminalFd, TCIFLUSH);
}

// What every handler that ends or stops the process does first: the settings, the colours and
// the cursor as the user had them, and the cursor at the start of a line of its own.
void putTerminalBack() {
  if (rawActive) {
    applySavedSettings();
    rawActive = 0;
  }
  if (colorResetWanted) writeToTerminal(kColorReset, sizeof kColorReset - 1);
  if (cursorHidden) writeToTerminal(kShowCursor, sizeof kShowCursor - 1);
  if (cursorMidRow) writeToTerminal(kNewLine, sizeof kNewLine - 1);
  // A stopped program goes on where the shell left the cursor: the console says where it is.
  cursorHidden = 0;
  cursorMidRow = 0;
}

void onBreak(int) { breakMark = 1; }

void onResize(int) { resizeMark = 1; }

// Installed with SA_RESETHAND and SA_NODEFER: the default action is back in place and the
// signal is not blocked, so raise() ends the process as the signal would have.
void onEnd(int signalNumber) {
  dropOwedAnswer();  // still in raw mode: nothing of it is echoed
  dropTypeAheadOfSignalKey(signalNumber);
  putTerminalBack();
  undoUnfinishedWork();
  raise(signalNumber);
}

void onStop(int signalNumber);

// Ctrl-Z (SIGTSTP), and a read or write from the background or a `kill` (SIGTTIN, SIGTTOU):
// each stops the process, which first puts the terminal back.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void installStopHandler(int signalNumber) {
  struct sigaction action = {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

void takeRawModeUpAgain() {
  if (rawWanted && !rawActive && tcgetpgrp(terminalFd) == getpgrp()) {
    if (tcsetattr(terminalFd, TCSANOW, &rawSettings) == 0) rawActive = 1;
  }
}

void onStop(int signalNumber) {
  const int savedErrno = errno;
  dropTypeAheadOfSignalKey(signalNumber);
  putTerminalBack();
  // The default action: the process stops here until SIGCONT. The kernel drops the stop for a
  // process group without a parent in the session (no shell to continue it), so raise() may
  // also return at once: raw mode is taken up again here too, not only on SIGCONT.
  raise(signalNumber);
  installStopHandler(signalNumber);
  takeRawModeUpAgain();
  continueMark = 1;
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  takeRawModeUpAgain();
  continueMark = 1;
  errno = savedErrno;
}

void install(int signalNumber, void (*handler)(int), int flags) {
  // A signal that the program was started with ignored (nohup ignores SIGHUP) stays ignored:
  // whoever started it wants the run to go on.
  struct sigaction current = {};
  if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN &&
      !(current.sa_flags & SA_SIGINFO)) {
    return;
  }
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

bool enterRawMode(int fd) {
  if (!settingsTaken) {
    if (tcgetattr(fd, &savedSettings) != 0) return false;
    terminalFd = fd;
    settingsTaken = 1;
    rawSettings = savedSettings;
    rawSettings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);  // ISIG stays
    // Without NOFLSH the driver throws away what the program wrote and the terminal has not
    // read yet when Ctrl-C (or Ctrl-\, Ctrl-Z) makes its signal: the end of a line already
    // half shown is lost, and the "^C" that should follow it lands where the terminal's cursor
    // was left, over the text. The type-ahead the driver would drop the break drops itself.
    rawSettings.c_lflag |= NOFLSH;
    rawSettings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | BRKINT | INPCK | ISTRIP);
    rawSettings.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    rawSettings.c_cflag |= CS8;
    rawSettings.c_cc[VMIN] = 1;
    rawSettings.c_cc[VTIME] = 0;
    // The output flags stay as they are: the console does not depend on them.
  }
  if (fd != terminalFd) return false;
  // SIGTTOU is not blocked here: started in the background, the program stops until it is
  // brought to the foreground instead of taking the shell's terminal into raw mode.
  while (tcsetattr(terminalFd, TCSANOW, &rawSettings) != 0) {
    if (errno != EINTR) return false;
  }
  rawActive = 1;
  rawWanted = 1;
  return true;
}

bool enterSequenceOutput(int fd) { return isatty(fd) != 0; }

void restoreTerminal() {
  rawWanted = 0;
  if (rawActive) {
    applySavedSettings();
    rawActive = 0;
  }
}

void installSignalHandlers(int outputFd, bool colorReset) {
  resetFd = outputFd;
  colorResetWanted = colorReset ? 1 : 0;

  stack_t stack = {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  install(SIGINT, onBreak, SA_RESTART);
  install(SIGWINCH, onResize, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  for (const int signalNumber : kEndingSignals) {
    install(signalNumber, onEnd, SA_RESETHAND | SA_NODEFER);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    install(signalNumber, onEnd, SA_RESETHAND | SA_NODEFER);
  }
#endif
  for (const int signalNumber : kCrashSignals) {
    install(signalNumber, onEnd, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  }
  for (const int signalNumber : kStopSignals) {
    // Stopping on a signal the program was started with ignored would be a surprise.
    struct sigaction current = {};
    if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    installStopHandler(signalNumber);
  }
  signal(SIGPIPE, SIG_IGN);
}

void noteTerminalCursor(bool midRow, bool hidden) {
  cursorMidRow = midRow ? 1 : 0;
  cursorHidden = hidden ? 1 : 0;
}

void noteAnswerOwed(bool owed, long long deadlineMs) {
  answerOwed = 0;
  answerDeadlineMs = deadlineMs;
  answerOwed = owed ? 1 : 0;
}

bool takeBreakMark() {
  if (!breakMark) return false;
  breakMark = 0;
  return true;
}

bool takeResizeMark() {
  if (!resizeMark) return false;
  resizeMark = 0;
  return true;
}

bool takeContinueMark() {
  if (!continueMark) return false;
  continueMark = 0;
  return true;
}

bool readWindowSize(int fd, int& rows, int& columns) {
  winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

bool lineFeedBecomesCrLf(int fd) {
  termios settings;
  return tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) != 0 &&
         (settings.c_oflag & ONLCR) != 0;
}
