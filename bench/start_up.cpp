// How long the door takes to start and end: `gabblery --version`, its
// output to /dev/null, timed from fork to its end (wall) and by its own
// CPU time. Most of it is the dynamic loader and the C++ run time's start.
//
// The floor, in the same run and in turns with the door: /bin/true, a
// program that starts and ends.
//
//   bench_start [runs, default 500] [door binary, default the one built]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Run {
    double wall_ms = 0;
    double cpu_ms = 0;
};

double cpu_ms(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

bool start(const char* path, const char* arg, int null, Run& run) {
    const auto begin = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(path, path, arg, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage used{};
    if (child < 0 || ::wait4(child, &status, 0, &used) != child) return false;
    run.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    run.cpu_ms = cpu_ms(used);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void report(const char* what, const std::vector<Run>& runs, const std::vector<Run>& floor) {
    std::vector<double> wall, cpu, floor_wall, floor_cpu;
    for (const Run& r : runs) {
        wall.push_back(r.wall_ms);
        cpu.push_back(r.cpu_ms);
    }
    for (const Run& r : floor) {
        floor_wall.push_back(r.wall_ms);
        floor_cpu.push_back(r.cpu_ms);
    }
    std::printf("  %-10s wall median %6.3f ms, 99th %6.3f ms (%4.2f x floor); cpu median %6.3f ms (%4.2f x floor)\n",
                what, percentile(wall, 0.5), percentile(wall, 0.99),
                percentile(wall, 0.5) / percentile(floor_wall, 0.5), percentile(cpu, 0.5),
                percentile(cpu, 0.5) / std::max(0.001, percentile(floor_cpu, 0.5)));
}
}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const char* door = argc > 2 ? argv[2] : GABBLERY_BINARY;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<Run> door_runs, floor_runs;
    for (int i = 0; i < runs + 10; ++i) {
        Run d, f;
        if (!start(door, "--version", null, d) || !start("/bin/true", "true", null, f)) {
            std::fprintf(stderr, "%s --version or /bin/true failed\n", door);
            return 1;
        }
        if (i < 10) continue;  // warm-up: the files are in the page cache
        door_runs.push_back(d);
        floor_runs.push_back(f);
    }
    std::printf("%d starts of %s --version, in turns with /bin/true:\n", runs, door);
    report("floor:", floor_runs, floor_runs);
    report("door:", door_runs, floor_runs);
    return 0;
}
