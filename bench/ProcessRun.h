#pragma once
// One whole reckondo-solve process, its output thrown away, timed from outside:
// wall time from the clock, peak memory from the kernel's accounting of the
// child, and a bound after which it is killed.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

struct TRun {
    double Seconds = 0.0;
    long PeakKiB = 0;
    int Status = 0;  // exit status, -1 for a signal
    bool TimedOut = false;
};

// timeoutSeconds <= 0: no bound.
inline TRun RunOnce(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds = 0.0) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Spawned, not forked: a fork copies this process's page tables and has
    // its pages copied on write while the child runs, 0.2-0.4 ms of the
    // benchmark's own that the child's time would include.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    TRun run;
    if (spawned != 0) {
        run.Status = 127;
        return run;
    }
    if (timeoutSeconds > 0.0) {
        // A pidfd turns readable when the child ends, so the wait needs no polling loop.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(timeoutSeconds * 1000.0)) == 0) {
                kill(pid, SIGKILL);
                run.TimedOut = true;
            }
            close(fd);
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakKiB = usage.ru_maxrss;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string FormatSeconds(double s) {
    char buf[32];
    if (s < 1.0)
        std::snprintf(buf, sizeof buf, "%.1f ms", s * 1000.0);
    else
        std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}
