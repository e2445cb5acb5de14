// Any input either fails with one of the parser's texts or yields a URL whose
// serialization parses again to itself, alone and against a base; form pairs
// survive a round trip through the serializer.

#include "platform/url/url.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

namespace {

using tamsy::url::Url;

constexpr std::array<std::string_view, 10> failure_texts = {
    "empty host",
    "invalid international domain name",
    "invalid port number",
    "invalid IPv4 address",
    "invalid IPv6 address",
    "invalid domain character",
    "relative URL without a base",
    "relative URL with a cannot-be-a-base base",
    "a cannot-be-a-base URL doesn\u2019t have a host to set",
    "URLs more than 4 GB are not supported",
};

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view detail)
{
    std::fprintf(stderr, "%s\ninput: %.*s\ndetail: %.*s\n", what, static_cast<int>(input.size()), input.data(),
        static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void check(std::string_view input, const Url* base)
{
    auto url = Url::parse(input, base);
    if (!url) {
        std::string_view message = url.error().message();
        if (std::find(failure_texts.begin(), failure_texts.end(), message) == failure_texts.end())
            fail("unknown failure text", input, message);
        return;
    }
    auto again = Url::parse(url->href());
    if (!again)
        fail("serialization does not parse", input, url->href());
    if (again->href() != url->href())
        fail("serialization changes when parsed again", input, again->href());
    // The components are views into the serialization.
    std::string_view href = url->href();
    for (std::string_view part : { url->scheme(), url->username(), url->password(), url->host(), url->path() }) {
        if (!part.empty() && (part.data() < href.data() || part.data() + part.size() > href.data() + href.size()))
            fail("component outside the serialization", input, part);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    static const Url base = *Url::parse("https://user:pass@example.com:8080/a/b?c=d#e");
    static const Url file_base = *Url::parse("file:///C:/dir/file");
    static const Url opaque_base = *Url::parse("sc:opaque?q#f");
    check(input, nullptr);
    check(input, &base);
    check(input, &file_base);
    check(input, &opaque_base);

    auto pairs = tamsy::url::parse_form_urlencoded(input);
    if (tamsy::url::parse_form_urlencoded(tamsy::url::serialize_form_urlencoded(pairs)) != pairs)
        fail("form pairs change in a round trip", input, tamsy::url::serialize_form_urlencoded(pairs));
    return 0;
}
