// Wall time and peak thread count of 256 concurrent POST calls against the
// loopback fake service (which holds each answer for a fixed delay), for
// tamsy::http and for `curl --parallel --parallel-max 256` in the same run.
//
//   http_bench [--json] [calls=256] [delay_seconds=1] [rounds=3]
//
// --json prints one JSON object on stdout (the text goes to stderr).

#include "platform/http/http_client.h"
#include "tests/support/fake_service.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* body = R"({"email":"ada@example.com","password":"correct horse battery staple"})";

// Reads a /proc status file line by line and returns the number after "Threads:", the 8 characters
// the pointer offset skips; returns 0 when the file cannot be opened, as once a process is reaped,
// or when no such line exists.
int threads_of(const std::string& status_path)
{
    std::ifstream status(status_path);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    }
    return 0;
}

// Samples a process's thread count until stopped; keeps the peak.
class ThreadSampler {
public:
    // The lambda reads m_path, m_stop and m_peak, which are declared before m_thread and so are
    // constructed before the thread starts. Placing m_thread above them would let the thread read
    // unbuilt members. Sampling every 2 ms means a thread that starts and ends between two samples
    // is not counted.
    explicit ThreadSampler(std::string status_path)
        : m_path(std::move(status_path))
        , m_thread([this] {
            while (!m_stop.load()) {
                // Only the sampling thread writes m_peak, so the separate load and store lose no
                // update.
                m_peak = std::max(m_peak.load(), threads_of(m_path));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }
    // Needed before destruction: a std::thread that is still joinable when destroyed calls
    // std::terminate. A second call would join a thread that is no longer joinable.
    int stop()
    {
        m_stop = true;
        m_thread.join();
        return m_peak;
    }

private:
    std::string m_path;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_peak { 0 };
    std::thread m_thread;
};

struct Figures {
    double seconds;
    int peak_threads;
    int failures;
};

// Every call is issued before the wait, so all are in flight together. The callbacks capture these
// locals by reference, which is why the function must not return until done reaches calls; with
// calls at 0 the wait returns at once.
Figures run_client(const std::string& url, int calls)
{
    auto client = tamsy::http::Client::build({ std::chrono::seconds(60), "TamsyCorvel Desktop",
        { { "Accept", "application/json" }, { "Content-Type", "application/json" }, { "X-Requested-With", "XMLHttpRequest" } },
        tamsy::http::RedirectPolicy::HttpsOnly });
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    int failures = 0;
    // Started before the first call, so threads the client creates for the burst are seen.
    ThreadSampler sampler("/proc/self/status");
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        client->post_json(url, body, [&](tamsy::http::Outcome outcome) {
            std::lock_guard lock(mutex);
            // A call counts as failed unless it has an outcome with status 200 and a body.
            failures += !(outcome.has_value() && outcome->status == 200 && outcome->body.has_value());
            ++done;
            finished.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        // The predicate guards against spurious wakeups and against every call finishing before
        // the wait begins.
        finished.wait(lock, [&] { return done == calls; });
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The sampler's own thread is not the client's.
    return { seconds, sampler.stop() - 1, failures };
}

// The config file holds one url/output pair per call, so curl makes calls transfers that share the
// method, headers and body given on the command line; --parallel-max equal to calls lets all of
// them run at once.
Figures run_curl(const std::string& url, int calls, const std::string& ca_file, const std::string& config_path)
{
    {
        // The inner scope closes and flushes the file before curl reads it.
        std::ofstream config(config_path);
        for (int i = 0; i < calls; ++i)
            config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    std::vector<std::string> words { "curl", "--silent", "--fail", "--parallel", "--parallel-max", std::to_string(calls),
        "--cacert", ca_file, "--user-agent", "TamsyCorvel Desktop",
        "--header", "Accept: application/json", "--header", "Content-Type: application/json",
        "--header", "X-Requested-With: XMLHttpRequest", "--data-binary", body, "--config", config_path };
    // argv points into the strings held by words, which must stay alive until posix_spawnp has
    // returned.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Timing starts before the spawn, so curl's own process start-up is part of its wall time.
    auto start = Clock::now();
    pid_t pid = -1;
    // Its progress meter and bodies would drown the figures.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&pid, "curl", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "http_bench: cannot run curl\n");
        std::exit(1);
    }
    // Sampling starts only after the spawn returns. Once waitpid reaps the child its status file
    // is gone and samples read 0, which leaves the peak unchanged.
    ThreadSampler sampler("/proc/" + std::to_string(pid) + "/status");
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int peak = sampler.stop();
    // curl gives one exit status for the whole batch, so failures are all or nothing: 0 when it
    // exits with 0, otherwise every call.
    return { seconds, peak, WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : calls };
}

// Sorts its own copy; for 3 rounds it returns element 1, the middle value, and for an even count
// the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    tamsy::http::global_init();
    bool json = false;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--json")
            json = true;
        else
            args.push_back(argv[i]);
    }
    // Positional arguments are calls, delay and rounds in that order; missing ones take 256, 1.0
    // and 3, and non-numeric text reads as 0.
    int calls = args.size() > 0 ? std::atoi(args[0]) : 256;
    double delay = args.size() > 1 ? std::atof(args[1]) : 1.0;
    int rounds = args.size() > 2 ? std::atoi(args[2]) : 3;
    FILE* text = json ? stderr : stdout;
    // curl reads these proxy variables, so removing them keeps curl on a direct connection to the
    // loopback service.
    for (const char* name : { "ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy" })
        unsetenv(name);

    tamsy::test::FakeService service;
    service.trust_in_environment();
    // Each login POST is held for the given delay, so a burst's wall time shows how far the calls
    // overlap: 256 calls with a 1 s delay take about 1 s when all run at once.
    service.script("POST /api/desktop/auth/login", { { "delay_head", delay }, { "json", { { "message", "slow" } } } });
    tamsy::test::TemporaryDirectory scratch;
    std::string url = service.origin() + "/api/desktop/auth/login";

    std::vector<double> ours, theirs;
    int our_threads = 0, their_threads = 0, failures = 0;
    // Each round runs the client and then curl against the same URL; curl's config file is
    // rewritten at the same path each round.
    for (int round = 0; round < rounds; ++round) {
        auto a = run_client(url, calls);
        auto b = run_curl(url, calls, service.ca_file(), scratch.path() + "/urls.txt");
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        // Thread peaks take the maximum over the rounds, while wall times take the median.
        our_threads = std::max(our_threads, a.peak_threads);
        their_threads = std::max(their_threads, b.peak_threads);
        failures += a.failures + b.failures;
        std::fprintf(text, "round %d: tamsy::http %.3f s, curl --parallel %.3f s\n", round + 1, a.seconds, b.seconds);
    }
    double our_wall = median(ours);
    double their_wall = median(theirs);
    std::fprintf(text, "http_bench: %d concurrent POST calls, server delay %.3f s, median of %d rounds\n", calls, delay, rounds);
    std::fprintf(text, "  tamsy::http                      wall %.3f s  peak threads %d\n", our_wall, our_threads);
    std::fprintf(text, "  curl --parallel --parallel-max %d wall %.3f s  peak threads %d\n", calls, their_wall, their_threads);
    // Below 1 the client is faster; for example 1.02 s over 1.01 s prints 1.010.
    std::fprintf(text, "  ratio (tamsy::http / curl)       %.3f\n", our_wall / their_wall);
    if (failures)
        std::fprintf(text, "  failed calls: %d\n", failures);
    if (json) {
        std::printf("{\"benchmark\": \"http\", \"calls\": %d, \"delay_seconds\": %.6g, \"rounds\": %d, \"failed_calls\": %d,\n"
                    "  \"ours\": {\"wall_seconds\": %.6g, \"peak_threads\": %d},\n"
                    "  \"curl\": {\"wall_seconds\": %.6g, \"peak_threads\": %d},\n"
                    "  \"ratio\": %.6g}\n",
            calls, delay, rounds, failures, our_wall, our_threads, their_wall, their_threads, our_wall / their_wall);
    }
    // A failed call on either side gives exit status 1.
    return failures ? 1 : 0;
}
