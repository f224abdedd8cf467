// Counts the instructions a command runs, exactly, by single-stepping it
// with ptrace: slow (a few microseconds a step), but it sees what the CPU
// runs, AVX-512 included, where valgrind cannot.
//   hexloom_step_count COMMAND [ARG...]    (standard input and output pass through)
// Prints the count on standard error; the status is the command's.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMMAND [ARG...]\n", argv[0]);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);  // stopped by its SIGSTOP
  // From the exec on: the steps before it are this program's.
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  waitpid(child, &status, 0);
  if (!WIFSTOPPED(status) || status >> 8 != (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
    std::fprintf(stderr, "%s: did not start\n", argv[1]);
    return 2;
  }
  unsigned long long steps = 0;
  int signal = 0;
  for (;;) {
    // A signal that stopped the command is passed on to it.
    if (ptrace(PTRACE_SINGLESTEP, child, nullptr, signal) != 0) {
      std::perror("ptrace");
      return 2;
    }
    if (waitpid(child, &status, 0) < 0) {
      std::perror("waitpid");
      return 2;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    ++steps;
  }
  std::fprintf(stderr, "instructions: %llu\n", steps);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
