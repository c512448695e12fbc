// A shell's job control, as small as the tests need: runs the program given (its path and
// arguments) as a job of its own process group in the foreground of the terminal. When the job
// stops (Ctrl-Z) it takes the terminal back and says "[1]+ Stopped", as a shell does; a line
// "fg" typed then puts the job in the foreground again and continues it. Ends with the job's
// exit status (128 + signal when a signal ended it).
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void say(const char* text) {
  const ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
  (void)ignored;
}

// One line typed at the terminal, in the settings the job left it with (the shell's own).
std::string readLine() {
  std::string line;
  char c = 0;
  while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n' && c != '\r') line += c;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 125;
  // As a shell: job control signals do not stop the shell itself.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) return 126;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (!WIFSTOPPED(status)) continue;
    tcsetpgrp(STDIN_FILENO, getpgrp());
    say("[1]+  Stopped\r\n");
    while (readLine() != "fg") {
    }
    say("qlmtovel\r\n");
    tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
  }
}
