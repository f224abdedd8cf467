// What the end-to-end tests share: each case in a fresh temporary directory,
// the programs run there through the shell or started directly.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_env.h"

extern char** environ;

namespace hexloom::testing {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline std::string quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Each case in a fresh temporary directory, with hexloom() the program to run.
class EndToEnd : public ::testing::Test {
 protected:
  virtual const char* hexloom() const { return HEXLOOM_BINARY; }

  void SetUp() override {
    root_ = make_temp_dir("hexloom-test");
    ASSERT_FALSE(root_.empty());
    work_ = root_ + "/work";
    ASSERT_EQ(::mkdir(work_.c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf " + quote(root_)).c_str()); }

  std::string path(const std::string& name) const { return work_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  std::optional<std::string> read(const std::string& name) const {
    return read_file(path(name));
  }

  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    const std::string list = root_ + "/listing";
    std::system(("ls -A " + quote(work_) + " >" + quote(list)).c_str());
    std::ifstream in(list);
    for (std::string name; std::getline(in, name);) names.push_back(name);
    return names;
  }

  // Runs hexloom in the work directory; input is a shell redirection.
  Outcome run(const std::vector<std::string>& args, const std::string& input = "<dump",
              const std::string& prefix = "") const {
    std::string command = "cd ";
    command.append(quote(work_)).append(" && ").append(prefix).append(quote(hexloom()));
    for (const std::string& arg : args) command.append(" ").append(quote(arg));
    command.append(" ").append(input);
    command.append(" >").append(quote(root_ + "/out"));
    command.append(" 2>").append(quote(root_ + "/err"));
    const int raw = std::system(command.c_str());
    Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp("out"), slurp("err")};
    return outcome;
  }

  // Starts sh -c command with the file input of the work directory as its
  // standard input (or none, when input is empty), out as its standard
  // output (or none, when out is -1), and SIGPIPE at its default, as a shell
  // would leave it.  posix_spawn, not fork: under an emulator a forked child
  // of the test process can hang.
  pid_t start(const std::string& command, const std::string& input, int out) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input.empty()) {
      posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, path(input).c_str(),
                                       O_RDONLY, 0);
    }
    if (out >= 0) {
      posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string shell = "sh";
    std::string flag = "-c";
    std::string line = "cd " + quote(work_) + " && exec " + command;
    char* argv[] = {shell.data(), flag.data(), line.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ) != 0)
      pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // The exit status of a started command, or -1 for a signal.
  static int wait_for(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A file of /proc that reports size 0 and holds text: the command line of
  // a cat started with text as its argv[0], /proc/PID/cmdline, text and a
  // NUL.  The cat waits on a pipe until stop_holding().  -1 where the
  // system has no such file.
  pid_t hold_in_proc(const std::string& text, int& pipe_end) const {
    int ends[2];
    if (::access("/proc/self/cmdline", R_OK) != 0 || ::pipe(ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    std::string name = text;
    char* argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    pipe_end = ends[1];
    return pid;
  }
  static void stop_holding(pid_t pid, int pipe_end) {
    ::close(pipe_end);
    wait_for(pid);
  }

  // Runs hexloom in the work directory as start() runs a command.
  int spawn(const std::vector<std::string>& args, const std::string& input,
            int out) const {
    std::string command = quote(hexloom());
    for (const std::string& arg : args) command.append(" ").append(quote(arg));
    return wait_for(start(command, input, out));
  }

  std::string slurp(const std::string& name) const {
    return read_file(root_ + "/" + name).value_or("");
  }

  std::string root_;
  std::string work_;
};

}  // namespace hexloom::testing
