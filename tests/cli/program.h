// tests/cli/program.h: the built qilvo-cli run as a process, for the tests
// where real file descriptors matter: a pipe or a file on standard input, a
// terminal on standard error, the process's peak memory.
//
// Standard output and standard error are read as the program writes them
// (so a large output never blocks it), standard input is fed from a thread
// of its own. Header only; one program at a time per call.
#ifndef QILVO_TESTS_CLI_PROGRAM_H_
#define QILVO_TESTS_CLI_PROGRAM_H_

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qilvo::cli::testing {

// Writes all of `bytes` to `fd`; false when the reader went away.
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Program {
  std::vector<std::string> args = {};  // after the program's name
  // Standard input: the file at `stdin_path` when it is not empty, else a
  // pipe that `feed` writes to (and that is closed when it returns), else
  // a pipe holding `stdin_text`.
  std::string stdin_path = {};
  std::string stdin_text = {};
  std::function<void(int fd)> feed = {};
  bool stderr_terminal = false;  // standard error a pseudo-terminal, not a pipe
};

struct ProgramResult {
  bool exited = false;  // false when a signal ended it
  int code = -1;
  std::string out, err;
  long peak_kb = 0;  // the process's peak resident memory, in KB
};

// Runs the program at `path` and waits for it.
inline ProgramResult RunProgram(const std::string& path, const Program& p) {
  std::vector<std::string> storage = {path};
  storage.insert(storage.end(), p.args.begin(), p.args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pair[2];
  if (p.stdin_path.empty() && ::pipe2(in_pipe, O_CLOEXEC) != 0) return {};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  if (p.stderr_terminal ? ::openpty(&err_pair[0], &err_pair[1], nullptr, nullptr, nullptr) != 0
                        : ::pipe2(err_pair, O_CLOEXEC) != 0) {
    return {};
  }
  if (p.stderr_terminal) ::fcntl(err_pair[0], F_SETFD, FD_CLOEXEC);
  // A program that stops reading early must not end this one with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int in = p.stdin_path.empty() ? in_pipe[0] : ::open(p.stdin_path.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pair[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pair[1]);
  std::thread feeder;
  if (p.stdin_path.empty()) {
    ::close(in_pipe[0]);
    feeder = std::thread([&p, fd = in_pipe[1]] {
      if (p.feed) {
        p.feed(fd);
      } else {
        WriteAll(fd, p.stdin_text);
      }
      ::close(fd);
    });
  }

  ProgramResult r;
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pair[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  for (int open = 2; open > 0;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[1 << 16];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {  // a terminal whose other side closed says EIO
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (feeder.joinable()) feeder.join();
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  r.exited = WIFEXITED(status);
  r.code = r.exited ? WEXITSTATUS(status) : -1;
  r.peak_kb = usage.ru_maxrss;
  return r;
}

}  // namespace qilvo::cli::testing

#endif  // QILVO_TESTS_CLI_PROGRAM_H_
