// Parses every URL of url-dataset-kasztp.txt, several rounds, and prints the
// median time per URL, the throughput and the allocations per URL, beside a
// baseline that only copies each URL into a string.
//
//   url_bench [path/to/url-dataset-kasztp.txt] [rounds]

#include "platform/url/url.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::atomic<size_t> allocations { 0 };

void* counted_allocation(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

struct Round {
    double nanoseconds;
    size_t allocations;
    size_t failures;
};

template<typename Body>
Round run_round(const std::vector<std::string>& urls, Body&& body)
{
    size_t failures = 0;
    const size_t before = allocations.load(std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& url : urls)
        failures += body(url) ? 0 : 1;
    const auto end = std::chrono::steady_clock::now();
    return { std::chrono::duration<double, std::nano>(end - start).count(),
        allocations.load(std::memory_order_relaxed) - before, failures };
}

Round median(std::vector<Round> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) { return a.nanoseconds < b.nanoseconds; });
    return rounds[rounds.size() / 2];
}

} // namespace

void* operator new(size_t size) { return counted_allocation(size); }
void* operator new[](size_t size) { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

int main(int argc, char** argv)
{
    std::string path = argc > 1 ? argv[1] : std::string(TAMSY_CONFORMANCE_DIR) + "/url-dataset-kasztp.txt";
    const int round_count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "url_bench: cannot read %s\n", path.c_str());
        return 1;
    }
    std::stringstream contents;
    contents << file.rdbuf();
    std::string text = contents.str();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::vector<std::string> urls;
    size_t bytes = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            urls.emplace_back(text, start, end - start);
            bytes += end - start;
        }
        start = end + 1;
    }

    auto parse = [](const std::string& url) { return tamsy::url::Url::parse(url).has_value(); };
    auto copy = [](const std::string& url) {
        std::string copied(url);
        return !copied.empty() || url.empty();
    };
    // One warm-up round of each, then the measured ones.
    run_round(urls, parse);
    run_round(urls, copy);
    std::vector<Round> parse_rounds;
    std::vector<Round> copy_rounds;
    for (int i = 0; i < round_count; ++i) {
        parse_rounds.push_back(run_round(urls, parse));
        copy_rounds.push_back(run_round(urls, copy));
    }
    const Round parsed = median(parse_rounds);
    const Round copied = median(copy_rounds);
    const double count = static_cast<double>(urls.size());
    std::printf("urls: %zu (%zu bytes), rounds: %d, failures: %zu\n", urls.size(), bytes, round_count, parsed.failures);
    std::printf("parse: median %.1f ns/URL, %.1f MB/s, %.3f allocations/URL\n", parsed.nanoseconds / count,
        static_cast<double>(bytes) / (parsed.nanoseconds / 1e9) / 1e6, static_cast<double>(parsed.allocations) / count);
    std::printf("baseline copy: median %.1f ns/URL, %.3f allocations/URL\n", copied.nanoseconds / count,
        static_cast<double>(copied.allocations) / count);
    std::printf("parse / copy: %.2f\n", parsed.nanoseconds / copied.nanoseconds);
    return 0;
}
