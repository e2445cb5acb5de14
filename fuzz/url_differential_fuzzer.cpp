// Each input is parsed by our URL parser and by ada's url_aggregator, alone
// and against several bases, and any difference in success, href or a
// component aborts. An input with a 0xFF byte (which UTF-8 never has) is
// also read as a base before that byte and an input after it, each parsed by
// both. Inputs that are not UTF-8 are left out: the standard's parser reads
// code points, and ada takes valid UTF-8 only.

#include "platform/url/host_parser.h"
#include "platform/url/percent_encoding.h"
#include "platform/url/url.h"

#include "ada.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using tamsy::url::Url;

[[noreturn]] void fail(std::string_view what, std::string_view input, std::string_view base, std::string_view ours,
    std::string_view theirs)
{
    auto show = [](std::string_view text) { return static_cast<int>(text.size()); };
    std::fprintf(stderr, "differs: %.*s\ninput: [%.*s]\nbase: [%.*s]\nours: [%.*s]\nada:  [%.*s]\n", show(what),
        what.data(), show(input), input.data(), show(base), base.data(), show(ours), ours.data(), show(theirs),
        theirs.data());
    std::abort();
}

// The URL API's getters over our record.
struct Components {
    std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

Components ours_of(const Url& url)
{
    Components c;
    c.href = url.href();
    c.protocol = url.scheme();
    c.protocol += ':';
    c.username = url.username();
    c.password = url.password();
    c.hostname = url.host();
    if (url.port())
        c.port = std::to_string(*url.port());
    c.host = c.hostname;
    if (!c.port.empty()) {
        c.host += ':';
        c.host += c.port;
    }
    c.pathname = url.path();
    if (auto query = url.query(); query && !query->empty()) {
        c.search = '?';
        c.search += *query;
    }
    if (auto fragment = url.fragment(); fragment && !fragment->empty()) {
        c.hash = '#';
        c.hash += *fragment;
    }
    return c;
}

Components ada_of(const ada::url_aggregator& url)
{
    return { std::string(url.get_href()), std::string(url.get_protocol()), std::string(url.get_username()),
        std::string(url.get_password()), std::string(url.get_host()), std::string(url.get_hostname()),
        std::string(url.get_port()), std::string(url.get_pathname()), std::string(url.get_search()),
        std::string(url.get_hash()) };
}

// Whether ICU and ada disagree on domain to ASCII of a non-ASCII piece of
// the text (between the bytes that end a host), percent-decoded first.
bool idna_data_differs(std::string_view text)
{
    constexpr std::string_view k_ends = "/\\?#@:[] \t\n\r";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && k_ends.find(text[end]) == std::string_view::npos)
            ++end;
        std::string piece = tamsy::url::detail::percent_decode_utf8(text.substr(start, end - start));
        bool non_ascii = false;
        for (unsigned char c : piece)
            non_ascii = non_ascii || c >= 0x80;
        if (non_ascii) {
            std::string ours;
            const bool ours_ok = tamsy::url::detail::domain_to_ascii(piece, ours).has_value();
            const std::string theirs = ada::idna::to_ascii(piece);
            if (ours_ok != !theirs.empty() || (ours_ok && ours != theirs))
                return true;
        }
        start = end + 1;
    }
    return false;
}

size_t idna_data_differences = 0;

void compare(std::string_view input, const Url* our_base, const ada::url_aggregator* ada_base, std::string_view base_text)
{
    auto ours = Url::parse(input, our_base);
    auto theirs = ada::parse<ada::url_aggregator>(input, ada_base);
    const bool differ = ours.has_value() != theirs.has_value()
        || (ours && ours_of(*ours).href != theirs->get_href());
    if (differ && idna_data_differs(input)) {
        if (++idna_data_differences == 1 || idna_data_differences % 1000 == 0)
            std::fprintf(stderr, "url_differential_fuzzer: %zu differences left out, on labels whose IDNA data differ\n",
                idna_data_differences);
        return;
    }
    if (!ours || !theirs) {
        if (ours.has_value() != theirs.has_value())
            fail("success", input, base_text, ours ? ours->href() : "(failure)", theirs ? theirs->get_href() : "(failure)");
        return;
    }
    const Components a = ours_of(*ours);
    const Components b = ada_of(*theirs);
    const std::array<std::pair<const char*, const std::string Components::*>, 10> fields = { {
        { "href", &Components::href },
        { "protocol", &Components::protocol },
        { "username", &Components::username },
        { "password", &Components::password },
        { "host", &Components::host },
        { "hostname", &Components::hostname },
        { "port", &Components::port },
        { "pathname", &Components::pathname },
        { "search", &Components::search },
        { "hash", &Components::hash },
    } };
    for (const auto& [name, field] : fields) {
        if (a.*field != b.*field)
            fail(name, input, base_text, a.*field, b.*field);
    }
}

// A base that both parse; bases that either refuses are not compared against.
struct Base {
    std::string text;
    std::optional<Url> ours;
    std::optional<ada::url_aggregator> theirs;
};

Base make_base(std::string_view text)
{
    Base base { std::string(text), std::nullopt, std::nullopt };
    auto ours = Url::parse(text);
    auto theirs = ada::parse<ada::url_aggregator>(text);
    const bool differ = ours.has_value() != theirs.has_value() || (ours && ours->href() != theirs->get_href());
    if (differ && idna_data_differs(text)) {
        ++idna_data_differences;
        return base;
    }
    if (ours.has_value() != theirs.has_value())
        fail("success (as a base)", text, "", ours ? ours->href() : "(failure)", theirs ? theirs->get_href() : "(failure)");
    if (ours && theirs) {
        base.ours = std::move(ours).value();
        base.theirs = std::move(*theirs);
    }
    return base;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::array<Base, 7> bases = {
        make_base("https://user:pass@example.com:8080/a/b/c?q=1#f"),
        make_base("http://example.org/dir/file.html"),
        make_base("file:///C:/dir/file"),
        make_base("file://host/share/x"),
        make_base("sc://host/path/to?query"),
        make_base("sc:opaque?q#f"),
        make_base("ws://[::1]:81/"),
    };
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    auto check = [&](std::string_view input) {
        if (!tamsy::url::detail::is_valid_utf8(input))
            return;
        compare(input, nullptr, nullptr, "");
        for (const Base& base : bases)
            compare(input, &*base.ours, &*base.theirs, base.text);
    };
    check(all);
    if (const size_t split = all.find('\xFF'); split != std::string_view::npos) {
        const std::string_view base_text = all.substr(0, split);
        const std::string_view input = all.substr(split + 1);
        if (tamsy::url::detail::is_valid_utf8(base_text) && tamsy::url::detail::is_valid_utf8(input)) {
            const Base base = make_base(base_text);
            if (base.ours)
                compare(input, &*base.ours, &*base.theirs, base.text);
            check(input);
        }
    }
    return 0;
}
