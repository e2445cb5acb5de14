// Parses every URL of url-dataset-kasztp.txt, and a varied set of inputs
// outside the parser's fast path (bench/url_varied_inputs.cpp), several
// rounds, and prints for each set the median time per URL, the throughput and
// the allocations per URL of our parser beside ada's url_aggregator (when the
// build has ada, TAMSY_ADA_DIR) and beside a plain copy of each input. The
// process is pinned to one CPU and the parsers take turns round by round, so
// that both see the same machine load; before timing, every input's result is
// compared between the two.
//
//   url_bench [--json] [--rounds N] [--cpu N] [--set kasztp|varied] [--only ours|ada|copy]
//             [dataset [rounds]]
//
// --json prints one JSON object on stdout (the text goes to stderr).
// --set measures one of the two sets only. --only runs one parser alone, one
// round per set (or --rounds) after a warm-up, for instruction counts: under
// valgrind --tool=callgrind --toggle-collect='*measured_round*' the count is
// that of the measured round.

#include "bench/url_varied_inputs.h"
#include "platform/url/url.h"

#ifndef TAMSY_BENCH_ADA
// At 0 every ada part is compiled out, and the ada figures, ratio and differences are reported as
// null.
#define TAMSY_BENCH_ADA 0
#endif
#if TAMSY_BENCH_ADA
#include "ada.h"
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sched.h>

namespace {

// Raised by the replaced global operator new and new[]; timed reads it before and after a round,
// so the difference is the round's allocation count. Relaxed order is enough, since only the total
// is read.
std::atomic<size_t> allocations { 0 };

// A zero size is mapped to 1 so that each new still gets its own non-null pointer; a failed malloc
// throws std::bad_alloc, as operator new must.
void* counted_allocation(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The inputs of one set, with the bases of each parser parsed once.
struct Set {
    std::string name;
    std::string source;
    std::vector<std::string> inputs;
    std::vector<int> bases; // per input: index into the bases, or -1
    // Filled by prepare_bases from varied_bases() in the same order as ada_bases, so one index
    // from bases names the same base in both.
    std::vector<tamsy::url::Url> our_bases;
#if TAMSY_BENCH_ADA
    std::vector<ada::url_aggregator> ada_bases;
#endif
    // Input bytes of one pass; the MB/s figure is derived from it.
    size_t bytes { 0 };
    size_t repeat { 1 }; // passes over the inputs in one round
};

// One timed round: wall time and allocations over all its passes, failures of a single pass.
struct Round {
    double nanoseconds { 0 };
    size_t allocations { 0 };
    size_t failures { 0 };
};

// Keeps the results alive in the compiler's eyes.
volatile size_t sink;

// Null for an input whose index is -1, so the parser gets no base.
const tamsy::url::Url* our_base(const Set& set, size_t i)
{
    return set.bases[i] < 0 ? nullptr : &set.our_bases[static_cast<size_t>(set.bases[i])];
}

// Adds up href lengths so the parsed result is used; an input that does not parse adds to failures
// instead.
size_t parse_ours(const Set& set, size_t& failures)
{
    size_t length = 0;
    for (size_t i = 0; i < set.inputs.size(); ++i) {
        auto url = tamsy::url::Url::parse(set.inputs[i], our_base(set, i));
        if (url)
            length += url->href().size();
        else
            ++failures;
    }
    return length;
}

#if TAMSY_BENCH_ADA
const ada::url_aggregator* ada_base(const Set& set, size_t i)
{
    return set.bases[i] < 0 ? nullptr : &set.ada_bases[static_cast<size_t>(set.bases[i])];
}

size_t parse_ada(const Set& set, size_t& failures)
{
    size_t length = 0;
    for (size_t i = 0; i < set.inputs.size(); ++i) {
        auto url = ada::parse<ada::url_aggregator>(set.inputs[i], ada_base(set, i));
        if (url)
            length += url->get_href().size();
        else
            ++failures;
    }
    return length;
}
#endif

// The floor of the comparison: each input is copied into a fresh std::string. A copy cannot fail,
// hence failures is left unused.
size_t copy_inputs(const Set& set, size_t& failures)
{
    size_t length = 0;
    for (const std::string& input : set.inputs) {
        std::string copied(input);
        length += copied.size();
    }
    (void)failures;
    return length;
}

using Parser = size_t (*)(const Set&, size_t&);

// Failures add up over all passes and are divided by repeat to give one pass's count: 40 passes
// with 2 failures each add up to 80, reported as 2.
template<Parser parser>
Round timed(const Set& set)
{
    Round round;
    size_t length = 0;
    const size_t before = allocations.load(std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    for (size_t pass = 0; pass < set.repeat; ++pass)
        length += parser(set, round.failures);
    const auto end = std::chrono::steady_clock::now();
    round.allocations = allocations.load(std::memory_order_relaxed) - before;
    round.nanoseconds = std::chrono::duration<double, std::nano>(end - start).count();
    round.failures /= set.repeat;
    // Writing the total to the volatile sink keeps the parsing from being optimised away.
    sink = length;
    return round;
}

// One round each, apart, for instruction counts under callgrind.
[[gnu::noinline]] Round measured_round_ours(const Set& set) { return timed<parse_ours>(set); }
#if TAMSY_BENCH_ADA
// Same for ada; all three names share the measured_round_ prefix that the callgrind toggle pattern
// matches.
[[gnu::noinline]] Round measured_round_ada(const Set& set) { return timed<parse_ada>(set); }
#endif
[[gnu::noinline]] Round measured_round_copy(const Set& set) { return timed<copy_inputs>(set); }

// Sorts a copy by time and takes element size/2: for 31 rounds element 15, the true median; for an
// even count, the upper middle. round_count is at least 1, so rounds is never empty here.
double median_ns(std::vector<Round> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) { return a.nanoseconds < b.nanoseconds; });
    return rounds[rounds.size() / 2].nanoseconds;
}

struct Figures {
    double ns_per_url { NAN };
    double mb_per_s { NAN };
    double allocations_per_url { NAN };
    size_t failures { 0 };
};

// count is inputs times passes: 1000 inputs times 40 passes is 40,000 URLs, and a median round of
// 4,000,000 ns gives 100 ns/URL. With 50,000 bytes times 40 passes in 0.004 s, MB/s is 500.
// Allocations and failures come from the first round, not the median one.
Figures figures_of(const Set& set, const std::vector<Round>& rounds)
{
    const double count = static_cast<double>(set.inputs.size() * set.repeat);
    const double ns = median_ns(rounds);
    Figures f;
    f.ns_per_url = ns / count;
    f.mb_per_s = static_cast<double>(set.bytes * set.repeat) / (ns / 1e9) / 1e6;
    f.allocations_per_url = static_cast<double>(rounds.front().allocations) / count;
    f.failures = rounds.front().failures;
    return f;
}

// The text goes to stdout, or to stderr when stdout carries the JSON.
FILE* text_out = stdout;

// printf-style output to text_out, so the text follows the JSON choice.
void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(text_out, format, args);
    va_end(args);
}

std::string json_string(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// JSON has no literal for NaN or infinity, so a non-finite value, such as the ratio to ada when
// ada is absent, becomes null; finite values keep six significant digits.
std::string json_number(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Absent figures, as for ada when it is not built, become null.
std::string json_figures(const std::optional<Figures>& f)
{
    if (!f)
        return "null";
    return "{\"ns_per_url\": " + json_number(f->ns_per_url) + ", \"mb_per_s\": " + json_number(f->mb_per_s)
        + ", \"allocations_per_url\": " + json_number(f->allocations_per_url)
        + ", \"failures\": " + std::to_string(f->failures) + "}";
}

// Reads the whole file into memory; returns nullopt only when the file cannot be opened. No
// dataset input has a base.
std::optional<Set> read_dataset(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream contents;
    contents << file.rdbuf();
    std::string text = contents.str();
    // The file starts with a byte-order mark, which is not part of its first URL.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    Set set;
    set.name = "kasztp";
    set.source = path;
    // One URL a line; the last line has no line feed after it.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        set.inputs.emplace_back(text, start, end - start);
        set.bases.push_back(-1);
        set.bytes += end - start;
        start = end + 1;
    }
    return set;
}

Set varied_set()
{
    Set set;
    set.name = "varied";
    set.source = "bench/url_varied_inputs.cpp";
    for (auto& input : tamsy::bench::varied_inputs()) {
        // The size is added before the move, because a moved-from string's size is unspecified.
        set.bytes += input.input.size();
        set.inputs.push_back(std::move(input.input));
        set.bases.push_back(input.base);
    }
    return set;
}

// Parses the bases; false when a parser refuses one.
bool prepare_bases(Set& set)
{
    // Every set, the dataset included, gets the varied bases parsed, though dataset inputs never
    // use them. With ada, both vectors must hold the same bases at the same indexes, so a refusal
    // on either side stops the run.
    for (const std::string& base : tamsy::bench::varied_bases()) {
        auto ours = tamsy::url::Url::parse(base);
        if (!ours)
            return false;
        set.our_bases.push_back(std::move(ours).value());
#if TAMSY_BENCH_ADA
        auto theirs = ada::parse<ada::url_aggregator>(base);
        if (!theirs)
            return false;
        set.ada_bases.push_back(std::move(*theirs));
#endif
    }
    return true;
}

// Inputs whose href (or failure) differs between the two parsers.
size_t count_differences(const Set& set)
{
    size_t differences = 0;
#if TAMSY_BENCH_ADA
    // Parses each input with both parsers and compares the hrefs, a failure standing as
    // "(failure)"; only the first five differences are printed, but all are counted.
    for (size_t i = 0; i < set.inputs.size(); ++i) {
        auto ours = tamsy::url::Url::parse(set.inputs[i], our_base(set, i));
        auto theirs = ada::parse<ada::url_aggregator>(set.inputs[i], ada_base(set, i));
        std::string_view a = ours ? ours->href() : std::string_view("(failure)");
        std::string_view b = theirs ? theirs->get_href() : std::string_view("(failure)");
        if (a != b) {
            if (++differences <= 5)
                std::fprintf(stderr, "url_bench: %s differs on %s: ours %.*s, ada %.*s\n", set.name.c_str(),
                    json_string(set.inputs[i]).c_str(), static_cast<int>(a.size()), a.data(),
                    static_cast<int>(b.size()), b.data());
        }
    }
#else
    (void)set;
#endif
    return differences;
}

// A negative cpu means the CPU running the process now, found by sched_getcpu and written back
// through the reference so the report can name it; false when that CPU cannot be found or the
// affinity call is refused.
bool pin_to_one_cpu(int& cpu)
{
    if (cpu < 0)
        cpu = sched_getcpu();
    if (cpu < 0)
        return false;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(cpu, &cpus);
    // pid 0 means the calling thread, the only thread this program runs.
    return sched_setaffinity(0, sizeof cpus, &cpus) == 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: url_bench [--json] [--rounds N] [--cpu N] [--set kasztp|varied] [--only ours|ada|copy] [dataset [rounds]]\n");
    return 2;
}

} // namespace

// Replacing the global operators sends every C++ allocation of the process, ada's included,
// through the counter. Every delete form returns memory with free to match malloc, and the sized
// forms ignore the size.
void* operator new(size_t size) { return counted_allocation(size); }
void* operator new[](size_t size) { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

int main(int argc, char** argv)
{
    bool json = false;
    int round_count = 0; // 31, or 1 with --only
    int cpu = -1;
    std::string only;
    std::string only_set;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the next argument as the option's value and advances i past it; null when the
        // option comes last.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--json") {
            json = true;
        } else if (arg == "--rounds" || arg == "--cpu" || arg == "--only" || arg == "--set") {
            const char* v = value();
            if (!v)
                return usage();
            if (arg == "--rounds")
                round_count = std::max(1, std::atoi(v));
            else if (arg == "--cpu")
                cpu = std::atoi(v);
            else if (arg == "--set")
                only_set = v;
            else
                only = v;
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            positional.emplace_back(arg);
        }
    }
    // At most a dataset and a round count may be positional; an unknown --only or --set value
    // prints usage and exits with 2.
    if (positional.size() > 2 || (!only.empty() && only != "ours" && only != "ada" && only != "copy")
        || (!only_set.empty() && only_set != "kasztp" && only_set != "varied"))
        return usage();
#if !TAMSY_BENCH_ADA
    if (only == "ada") {
        std::fprintf(stderr, "url_bench: built without ada (configure with -DTAMSY_ADA_DIR)\n");
        return 1;
    }
#endif
    // A round count given as second positional overrides --rounds.
    if (positional.size() > 1)
        round_count = std::max(1, std::atoi(positional[1].c_str()));
    // 0 here means neither --rounds nor a positional count was given.
    if (round_count == 0)
        round_count = only.empty() ? 31 : 1;
    if (json)
        text_out = stderr;
    const std::string path
        = !positional.empty() ? positional[0] : std::string(TAMSY_CONFORMANCE_DIR) + "/url-dataset-kasztp.txt";

    std::vector<Set> sets;
    if (auto dataset = read_dataset(path))
        sets.push_back(std::move(*dataset));
    else {
        std::fprintf(stderr, "url_bench: cannot read %s\n", path.c_str());
        return 1;
    }
    sets.push_back(varied_set());
    // The dataset is read even when only the varied set is measured, so an unreadable dataset
    // still stops the run.
    if (!only_set.empty())
        std::erase_if(sets, [&](const Set& set) { return set.name != only_set; });
    // Passes per round are 40000 divided by the input count and rounded up: 1000 inputs get 40
    // passes, 40,000 parses a round; sets of 40,000 inputs or more get 1.
    for (Set& set : sets) {
        if (!prepare_bases(set)) {
            std::fprintf(stderr, "url_bench: a base of the varied set does not parse\n");
            return 1;
        }
        // A round of the small set repeats it, so that both take long enough to time.
        set.repeat = std::max<size_t>(1, (40000 + set.inputs.size() - 1) / set.inputs.size());
    }
    // Pinning comes after loading and before any timing.
    const bool pinned = pin_to_one_cpu(cpu);
    if (!pinned)
        std::fprintf(stderr, "url_bench: could not pin to one CPU; figures are less steady\n");

    if (!only.empty()) {
        // One warm-up pass outside the measured functions, then one measured round.
        for (Set& set : sets) {
            // One pass per round, so the per-URL figures below divide by the input count alone.
            set.repeat = 1;
            size_t failures = 0;
            std::vector<Round> rounds;
            // The warm-up calls the parser directly, outside every measured_round_ function, so
            // callgrind's toggle leaves it uncounted.
            if (only == "ours")
                sink = parse_ours(set, failures);
            else if (only == "copy")
                sink = copy_inputs(set, failures);
#if TAMSY_BENCH_ADA
            else
                sink = parse_ada(set, failures);
#endif
            for (int i = 0; i < round_count; ++i) {
                if (only == "ours")
                    rounds.push_back(measured_round_ours(set));
                else if (only == "copy")
                    rounds.push_back(measured_round_copy(set));
#if TAMSY_BENCH_ADA
                else
                    rounds.push_back(measured_round_ada(set));
#endif
            }
            // Pairs the median time with the first round's allocations and failures.
            const Round round { median_ns(rounds), rounds.front().allocations, rounds.front().failures };
            say("%s: %s, %zu inputs, %d rounds, median %.1f ns/URL, %.3f allocations/URL\n", set.name.c_str(), only.c_str(),
                set.inputs.size(), round_count, round.nanoseconds / static_cast<double>(set.inputs.size()),
                static_cast<double>(round.allocations) / static_cast<double>(set.inputs.size()));
        }
        return 0;
    }

    std::string json_sets;
    for (Set& set : sets) {
        // Compared once, before the warm-up; without ada the count is 0 and the JSON reports it as
        // null.
        const size_t differences = count_differences(set);
        // One warm-up round of each, then the measured ones, taking turns;
        // which goes first alternates too.
        measured_round_ours(set);
        measured_round_copy(set);
#if TAMSY_BENCH_ADA
        measured_round_ada(set);
#endif
        std::vector<Round> ours_rounds;
        std::vector<Round> ada_rounds;
        std::vector<Round> copy_rounds;
        for (int i = 0; i < round_count; ++i) {
#if TAMSY_BENCH_ADA
            // Even rounds run ours before ada and odd rounds ada before ours, so neither parser
            // always follows the other; the copy always runs last.
            if (i % 2)
                ada_rounds.push_back(measured_round_ada(set));
#endif
            ours_rounds.push_back(measured_round_ours(set));
#if TAMSY_BENCH_ADA
            if (i % 2 == 0)
                ada_rounds.push_back(measured_round_ada(set));
#endif
            copy_rounds.push_back(measured_round_copy(set));
        }
        const Figures ours = figures_of(set, ours_rounds);
        const Figures copy = figures_of(set, copy_rounds);
        std::optional<Figures> theirs;
        // Empty only in a build without ada.
        if (!ada_rounds.empty())
            theirs = figures_of(set, ada_rounds);
        // Inputs that parse against a base; 0 for the dataset set.
        const size_t with_base = static_cast<size_t>(std::count_if(set.bases.begin(), set.bases.end(), [](int b) { return b >= 0; }));

        say("%s: %zu inputs (%zu bytes, %zu with a base), %d rounds of %zu passes, on CPU %d%s\n", set.name.c_str(),
            set.inputs.size(), set.bytes, with_base, round_count, set.repeat, cpu, pinned ? "" : " (not pinned)");
        say("  ours:       %7.1f ns/URL  %8.1f MB/s  %.3f allocations/URL  %zu failures\n", ours.ns_per_url,
            ours.mb_per_s, ours.allocations_per_url, ours.failures);
        if (theirs) {
            say("  ada:        %7.1f ns/URL  %8.1f MB/s  %.3f allocations/URL  %zu failures\n", theirs->ns_per_url,
                theirs->mb_per_s, theirs->allocations_per_url, theirs->failures);
        }
        say("  plain copy: %7.1f ns/URL  %8.1f MB/s  %.3f allocations/URL\n", copy.ns_per_url, copy.mb_per_s,
            copy.allocations_per_url);
        if (theirs)
            say("  ours / ada: %.3f (time), %zu inputs differ\n", ours.ns_per_url / theirs->ns_per_url, differences);
        else
            say("  ada: not built (configure with -DTAMSY_ADA_DIR)\n");

        // A separator goes before each set but the first.
        if (!json_sets.empty())
            json_sets += ",\n    ";
        json_sets += "{\"name\": " + json_string(set.name) + ", \"source\": " + json_string(set.source)
            + ", \"inputs\": " + std::to_string(set.inputs.size()) + ", \"bytes\": " + std::to_string(set.bytes)
            + ", \"with_base\": " + std::to_string(with_base) + ", \"passes_per_round\": " + std::to_string(set.repeat)
            + ",\n     \"ours\": " + json_figures(ours) + ",\n     \"ada\": " + json_figures(theirs)
            + ",\n     \"copy\": " + json_figures(copy)
            + ",\n     \"ratio_to_ada\": " + json_number(theirs ? ours.ns_per_url / theirs->ns_per_url : NAN)
            + ", \"ratio_to_copy\": " + json_number(ours.ns_per_url / copy.ns_per_url)
            + ", \"differences\": " + (theirs ? std::to_string(differences) : std::string("null")) + "}";
    }
    // Printed after all the text, only with --json; "ada" tells whether the build included ada.
    if (json) {
        std::printf("{\"benchmark\": \"url\", \"rounds\": %d, \"cpu\": %d, \"pinned\": %s, \"ada\": %s,\n"
                    "  \"sets\": [%s]}\n",
            round_count, cpu, pinned ? "true" : "false", TAMSY_BENCH_ADA ? "true" : "false", json_sets.c_str());
    }
    return 0;
}
