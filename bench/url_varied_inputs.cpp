#include "bench/url_varied_inputs.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tamsy::bench {
namespace {

// One choice for a part of an absolute URL; `plain` marks the choices the
// fast path takes as they are. A URL made only of plain choices is left out.
struct Part {
    std::string_view text;
    bool plain;
};

constexpr std::array<Part, 6> k_schemes = { {
    { "http://", true },
    { "https://", true },
    { "HTTPS://", false },
    { "ws://", true },
    { "ftp://", true },
    { "http:\\\\", false },
} };

constexpr std::array<Part, 6> k_userinfo = { {
    { "", true },
    { "", true },
    { "user@", false },
    { "user:secret@", false },
    { "us%65r:p@ss w@", false },
    { "anonymous:@", false },
} };

constexpr std::array<Part, 16> k_hosts = { {
    { "example.com", true },
    { "www.example.org", true },
    { "EXAMPLE.COM", false },
    { "Www.Example.Org", false },
    { "192.168.0.1", false },
    { "0x7f.0.0.1", false },
    { "3232235521", false },
    { "[::1]", false },
    { "[2001:DB8:0:0:8:800:200C:417A]", false },
    { "[::ffff:192.168.1.1]", false },
    { "m\xC3\xBCnchen.de", false },
    { "xn--mnchen-3ya.de", true },
    { "\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", false },
    { "B\xC3\x9C" "CHER.example", false },
    { "ex%61mple.com", false },
    { "a.b.c.d.example.net.", true },
} };

constexpr std::array<Part, 6> k_ports = { {
    { "", true },
    { "", true },
    { ":8080", false },
    { ":443", false },
    { ":80", false },
    { ":00021", false },
} };

constexpr std::array<Part, 12> k_paths = { {
    { "", true },
    { "/", true },
    { "/index.html", true },
    { "/a/b/../c", false },
    { "/a/./b/%2e%2E/d/", false },
    { "/p a t h/\xC3\xBC" "ber", false },
    { "/x\\y\\z", false },
    { "/%7Euser/index.html", true },
    { "/docs/..", false },
    { "/{curly}^`/|", false },
    { "/a/b/c/./././d", false },
    { "/search/results", true },
} };

constexpr std::array<Part, 8> k_queries = { {
    { "", true },
    { "", true },
    { "?q=1&r=2", true },
    { "?q=a b&c=\xC3\xA9", false },
    { "?name='quoted'", false },
    { "?<tag>\"x\"", false },
    { "?", true },
    { "?utm_source=feed&utm_medium=rss", true },
} };

constexpr std::array<Part, 6> k_fragments = { {
    { "", true },
    { "", true },
    { "#top", true },
    { "#a b`c", false },
    { "#\xE2\x9C\x93", false },
    { "#", true },
} };

// Inputs read against a base, and the bases.
constexpr std::array<std::string_view, 6> k_bases = {
    "https://user:pass@example.com:8080/a/b/c?q=1#f",
    "http://www.example.org/dir/sub/file.html",
    "file:///C:/Users/someone/file.txt",
    "https://xn--mnchen-3ya.de/a/",
    "sc://host/path/to?query",
    "http://[2001:db8::1]:8000/p/q/r",
};

constexpr std::array<std::string_view, 26> k_relative = {
    "../x?y",
    "../../up/two",
    "./here",
    "g;x?y#s",
    "//other.example/p",
    "//User:Pw@OTHER.example:8443/p",
    "?only=query",
    "#only-fragment",
    "/absolute/path",
    "\\back\\slashes",
    "..",
    ".",
    "%2e%2e/encoded",
    "a b/c d",
    "/C:/drive",
    "C|/pipe",
    "?\xC3\xBC=\xC3\xA9",
    "sibling.html",
    "dir/../file",
    "https:relative",
    "http://[::1]:8080/",
    "//192.168.1.1./x",
    "/a/b/c/../../d",
    "  \t/tabs\tand\nnewlines ",
    "//m\xC3\xBCnchen.de/",
    "",
};

// Whole inputs of other kinds: non-special and file URLs, and failures.
constexpr std::array<std::string_view, 24> k_others = {
    "mailto:Someone@Example.com",
    "data:text/plain,hello%20world",
    "javascript:alert(1)",
    "blob:https://a.example/0d7e6c2c-1c2b-4b8e-9d11-3d6d0a0f3c55",
    "git+ssh://git@github.com/owner/repo.git",
    "sc://host:1234/p?q#f",
    "sc://%C3%BCser@h%C3%B6st/p",
    "urn:isbn:0451450523",
    "file:///home/user/doc.txt",
    "file://localhost/etc/passwd",
    "file:///C|/x/y",
    "file:c:\\foo\\bar",
    "FILE://SERVER/share/file",
    "  https://example.com/trimmed  ",
    "ht\ttp://exa\nmple.com/pa\rth",
    "http://exa mple.com/",
    "http://example.com:99999/",
    "http://[::1/",
    "http://1.2.3.4.5/",
    "http://256.256.256.256/",
    "https://",
    "http://user@/",
    "//no-base",
    "non-spec:/.//p",
};

} // namespace

const std::vector<std::string>& varied_bases()
{
    static const std::vector<std::string> bases(k_bases.begin(), k_bases.end());
    return bases;
}

std::vector<VariedInput> varied_inputs()
{
    std::vector<VariedInput> inputs;
    // A fixed linear congruential sequence picks the parts.
    uint64_t state = 0x2545F4914F6CDD1DULL;
    auto pick = [&](size_t count) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<size_t>((state >> 33) % count);
    };
    while (inputs.size() < 600) {
        const Part* parts[] = { &k_schemes[pick(k_schemes.size())], &k_userinfo[pick(k_userinfo.size())],
            &k_hosts[pick(k_hosts.size())], &k_ports[pick(k_ports.size())], &k_paths[pick(k_paths.size())],
            &k_queries[pick(k_queries.size())], &k_fragments[pick(k_fragments.size())] };
        bool plain = true;
        std::string url;
        for (const Part* part : parts) {
            plain = plain && part->plain;
            url += part->text;
        }
        if (!plain)
            inputs.push_back({ std::move(url), -1 });
    }
    for (size_t base = 0; base < k_bases.size(); ++base) {
        for (std::string_view relative : k_relative)
            inputs.push_back({ std::string(relative), static_cast<int>(base) });
    }
    for (std::string_view other : k_others)
        inputs.push_back({ std::string(other), -1 });
    for (size_t base = 0; base < k_bases.size(); ++base)
        inputs.push_back({ std::string(k_others[base]), static_cast<int>(base) });
    return inputs;
}

} // namespace tamsy::bench
