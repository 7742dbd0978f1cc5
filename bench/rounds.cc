// Runs commands side by side, one run of each a round, in an order that
// turns each round, so that whatever else the machine does falls on all of
// them alike. Prints a line per run: the round, the command's number from
// 0, its wall time in seconds and its page faults. (Not its peak memory:
// the kernel counts the spawner's pages in it.)
// The first WARMUP rounds are run and not printed. A command that fails
// stops the whole.
//
// usage: rounds WARMUP ROUNDS COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

double now() {
  timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

/// Runs `command` once with its output thrown away; false if it fails.
bool run(char** command, double& seconds, rusage& usage) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  double start = now();
  pid_t child;
  int error = posix_spawnp(&child, command[0], &actions, nullptr, command, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "rounds: %s: %s\n", command[0], std::strerror(error));
    return false;
  }
  int status;
  if (wait4(child, &status, 0, &usage) != child) return false;
  seconds = now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "rounds: %s failed\n", command[0]);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: rounds WARMUP ROUNDS COMMAND [ARGUMENT...] "
               "[-- COMMAND [ARGUMENT...]]...\n", stderr);
    return 2;
  }
  long warmup = std::atol(argv[1]), rounds = std::atol(argv[2]);
  std::vector<char**> commands{argv + 3};
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      argv[i] = nullptr;
      commands.push_back(argv + i + 1);
    }
  }
  for (long round = -warmup; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < commands.size(); ++turn) {
      std::size_t index = (turn + static_cast<std::size_t>(round + warmup)) %
                          commands.size();
      double seconds;
      rusage usage;
      if (!run(commands[index], seconds, usage)) return 1;
      if (round >= 0)
        std::printf("%ld %zu %.9f %ld\n", round, index, seconds,
                    usage.ru_minflt + usage.ru_majflt);
    }
  }
  return 0;
}
