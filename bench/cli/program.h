// bench/cli/program.h: starting qilvo-cli (or a shell) from a benchmark.
//
// CliPath() is the qilvo-cli this build made, or the one QILVO_BENCH_CLI
// names (an older build, say), so two builds can be compared in one
// sitting. RunProgram starts a program, waits for it and gives its exit
// status and resource use: one posix_spawn and one wait4, nothing else, so
// the cost measured is the program's own.
#ifndef QILVO_BENCH_CLI_PROGRAM_H_
#define QILVO_BENCH_CLI_PROGRAM_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace qilvo::bench {

inline std::string CliPath() {
  const char* path = std::getenv("QILVO_BENCH_CLI");
  return path != nullptr && *path != '\0' ? path : QILVO_CLI_PATH;
}

// Runs args[0] with `args`, its standard output thrown away. True when it
// exited with status 0; *usage then holds what it used (peak memory, CPU).
inline bool RunProgram(std::vector<std::string> args, rusage* usage = nullptr) {
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return false;
  int status = 0;
  rusage used{};
  if (wait4(pid, &status, 0, &used) < 0) return false;
  if (usage != nullptr) *usage = used;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qilvo::bench

#endif  // QILVO_BENCH_CLI_PROGRAM_H_
