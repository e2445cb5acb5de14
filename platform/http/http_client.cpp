#include "platform/http/http_client.h"

#include "platform/base/curl_ptr.h"
#include "platform/url/url.h"

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tamsy::http {

namespace {

constexpr int max_redirects = 10;

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// Upper case first, then lower case; an empty value counts as unset.
std::optional<std::string> environment_either(const char* upper, const char* lower)
{
    if (auto value = environment(upper))
        return value;
    return environment(lower);
}

// RFC 9110 token characters.
bool is_header_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

// No control characters but tab: a value can never end a header line early.
bool is_header_value(std::string_view value)
{
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

Error builder_error(std::string detail = {})
{
    return Error { ErrorKind::Builder, std::nullopt, std::move(detail) };
}

enum class Method : uint8_t { Post, Get, Head };

// The request line's method after a redirect with this status, as libcurl
// would have it: a POST turns into a GET without body after 301, 302 and
// 303 (the rule of browsers); every other redirect repeats the request.
Method method_after_redirect(Method method, long status)
{
    if (method == Method::Post && (status == 301 || status == 302 || status == 303))
        return Method::Get;
    return method;
}

// Scheme, host and port equal. The parser drops a special scheme's default
// port, so an absent port and the default one compare equal.
bool same_origin(const url::Url& a, const url::Url& b)
{
    return a.scheme() == b.scheme() && a.has_host() == b.has_host() && a.host() == b.host() && a.port() == b.port();
}

std::string_view trim_header_value(std::string_view value)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && space(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && space(value.back()))
        value.remove_suffix(1);
    return value;
}

// "1 MiB (1048576 bytes)", "64 KiB (65536 bytes)", "1000 bytes".
std::string amount_of_bytes(std::size_t bytes)
{
    constexpr std::size_t kib = 1024;
    constexpr std::size_t mib = 1024 * kib;
    std::string exact = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes >= mib && bytes % mib == 0)
        return std::to_string(bytes / mib) + " MiB (" + exact + ")";
    if (bytes >= kib && bytes % kib == 0)
        return std::to_string(bytes / kib) + " KiB (" + exact + ")";
    return exact;
}

} // namespace

struct Client::Settings {
    ClientOptions options;
    std::optional<std::string> ca_file;
    std::optional<std::string> ca_dir;
    std::optional<std::string> http_proxy;
    std::optional<std::string> https_proxy;
    std::string no_proxy;
};

namespace {

using Clock = std::chrono::steady_clock;

// One request in flight, owned by the I/O loop from submission to
// completion, through every redirect the client follows. Each hop has an
// easy handle of its own, so nothing of one hop's connection reaches the
// next.
struct Transfer {
    std::shared_ptr<const Client::Settings> settings;
    Completion done;
    // The address as it was requested: sending errors name it, and a
    // SameOrigin policy keeps to its origin.
    url::Url requested;
    Clock::time_point deadline;
    curl::Ptr<curl_slist> headers;
    std::string body;
    int redirects { 0 };

    // The hop in flight.
    Method method { Method::Post };
    url::Url address;
    std::string url;
    curl::Ptr<CURL> easy;
    char error_buffer[CURL_ERROR_SIZE] {};
    std::string proxy;
    std::string no_proxy;
    std::string user_agent;
    std::string received;
    // Set when the body passed the limit and reading stopped there.
    bool over_limit { false };

    // What the latest answer head said, to tell the head we act on from an
    // interim one that libcurl goes past.
    long head_status { 0 };
    std::optional<std::string> head_location;
    bool final_head { false };
    // A redirect head stops the hop at once, before any of its body is
    // read: with the next hop to request, or with the redirect's failure.
    std::optional<url::Url> next_hop;
    std::optional<Error> redirect_error;
};

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // A HEAD answer has no body; whatever a server sends anyway stays unread.
    if (t.method == Method::Head)
        return bytes;
    const auto& limit = t.settings->options.body_limit;
    if (limit && bytes > *limit - t.received.size()) {
        // Anything but `bytes` stops the transfer (CURLE_WRITE_ERROR).
        t.over_limit = true;
        return 0;
    }
    t.received.append(data, bytes);
    return bytes;
}

// Decides on a redirect head whose Location is `t.head_location`: true when
// the hop stops here (with `next_hop` or `redirect_error` set), false when
// the redirect is not followed and its answer is the final one. The address
// judged is the one that would be requested, not a second reading of the
// header text.
bool act_on_redirect(Transfer& t)
{
    auto next = url::Url::parse(*t.head_location, &t.address);
    if (!next) {
        t.redirect_error = Error { ErrorKind::Redirect, t.url, "redirect address does not parse: " + std::string(next.error().message()) };
        return true;
    }
    std::string_view scheme = next->scheme();
    auto refuse = [&](std::string detail) {
        t.redirect_error = Error { ErrorKind::Redirect, std::string(next->href()), std::move(detail) };
        return true;
    };
    if (scheme != "http" && scheme != "https")
        return refuse("redirect to a scheme other than http or https");
    switch (t.settings->options.redirects) {
    case RedirectPolicy::Follow:
        break;
    case RedirectPolicy::HttpsOnly:
        if (scheme != "https")
            return refuse("redirect that leaves https");
        break;
    case RedirectPolicy::SameOrigin:
        if (!same_origin(*next, t.requested))
            return false;
        break;
    }
    if (t.redirects >= max_redirects)
        return refuse("Maximum (" + std::to_string(max_redirects) + ") redirects followed");
    t.next_hop = std::move(next).value();
    return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // Past the final head only trailers come; they decide nothing.
    if (t.final_head)
        return bytes;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        t.head_status = 0;
        t.head_location.reset();
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            long status = 0;
            for (size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i)
                status = status * 10 + (line[i] - '0');
            t.head_status = status;
        }
    } else if (line.size() >= 9 && same_name(line.substr(0, 9), "location:")) {
        // The first Location with a value counts; an empty one is none, as
        // libcurl has it.
        auto value = trim_header_value(line.substr(9));
        if (!t.head_location && !value.empty())
            t.head_location = std::string(value);
    } else if (line == "\r\n" || line == "\n") {
        long status = t.head_status;
        if (status >= 100 && status < 200)
            return bytes;
        bool redirect = status >= 300 && status < 400 && status != 304 && t.head_location;
        // Anything but `bytes` stops the hop (CURLE_WRITE_ERROR) before a
        // byte of the redirect's body is read.
        if (redirect && act_on_redirect(t))
            return 0;
        t.final_head = true;
    }
    return bytes;
}

// Sets every option of the hop to `t.url`. A failed setopt is a builder error.
bool configure(Transfer& t, std::chrono::milliseconds timeout)
{
    CURL* easy = t.easy.get();
    // The error buffer first, so that every later failure can fill it.
    if (curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error_buffer) != CURLE_OK)
        return false;
    auto set = [&](CURLoption option, auto value) { return curl_easy_setopt(easy, option, value) == CURLE_OK; };

    const auto& settings = *t.settings;
    const auto& options = settings.options;
    t.user_agent = options.user_agent;

    // Proxies by our own rule, for this hop's scheme; setting both options
    // keeps libcurl from consulting any proxy variable of its own.
    const auto& proxy = t.address.scheme() == "https" ? settings.https_proxy : settings.http_proxy;
    t.proxy = proxy.value_or("");
    t.no_proxy = proxy ? settings.no_proxy : "";

    bool ok = set(CURLOPT_NOSIGNAL, 1L)
        && set(CURLOPT_URL, t.url.c_str())
        && set(CURLOPT_PROTOCOLS_STR, "http,https")
        // The client follows redirects itself, hop by hop.
        && set(CURLOPT_FOLLOWLOCATION, 0L)
        && set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()))
        && set(CURLOPT_USERAGENT, t.user_agent.c_str())
        && set(CURLOPT_HTTPHEADER, t.headers.get())
        && set(CURLOPT_PROXY, t.proxy.c_str())
        && set(CURLOPT_NOPROXY, t.no_proxy.c_str())
        && set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
        // Nothing passes from one request to the next.
        && set(CURLOPT_FORBID_REUSE, 1L)
        && set(CURLOPT_FRESH_CONNECT, 1L)
        && set(CURLOPT_DNS_CACHE_TIMEOUT, 0L)
        && set(CURLOPT_SSL_SESSIONID_CACHE, 0L)
        && set(CURLOPT_SSL_VERIFYPEER, 1L)
        && set(CURLOPT_SSL_VERIFYHOST, 2L)
        && set(CURLOPT_WRITEFUNCTION, &on_body)
        && set(CURLOPT_WRITEDATA, static_cast<void*>(&t))
        && set(CURLOPT_HEADERFUNCTION, &on_header)
        && set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
    // libcurl reads neither SSL_CERT_FILE nor SSL_CERT_DIR; each replaces
    // the built-in location only when set.
    if (ok && settings.ca_file)
        ok = set(CURLOPT_CAINFO, settings.ca_file->c_str());
    if (ok && settings.ca_dir)
        ok = set(CURLOPT_CAPATH, settings.ca_dir->c_str());
    switch (t.method) {
    case Method::Head:
        return ok && set(CURLOPT_NOBODY, 1L);
    case Method::Get:
        return ok && set(CURLOPT_HTTPGET, 1L);
    case Method::Post:
        return ok && set(CURLOPT_POST, 1L)
            && set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()))
            && set(CURLOPT_POSTFIELDS, t.body.c_str());
    }
    return false;
}

// Time left of the whole exchange, in whole milliseconds rounded up; nullopt
// when it has run out.
std::optional<std::chrono::milliseconds> time_left(const Transfer& t)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(t.deadline - Clock::now());
    if (left.count() <= 0)
        return std::nullopt;
    return left;
}

// Makes `t` ready for its next hop (or the first): a fresh easy handle for
// `address` with `method`, the hop's own state cleared. False when the
// handle cannot be made or set up.
bool begin_hop(Transfer& t, url::Url address, Method method, std::chrono::milliseconds timeout)
{
    t.method = method;
    if (method == Method::Get)
        t.body.clear();
    t.url = std::string(address.href());
    t.address = std::move(address);
    t.easy = curl::adopt(curl_easy_init());
    t.error_buffer[0] = '\0';
    t.received.clear();
    t.over_limit = false;
    t.head_status = 0;
    t.head_location.reset();
    t.final_head = false;
    t.next_hop.reset();
    t.redirect_error.reset();
    return t.easy && configure(t, timeout);
}

// What libcurl said of a failed transfer: its error buffer, which names the
// host, the certificate or the timeout, when it wrote one; else the code's
// generic text.
std::string detail_of(const Transfer& t, CURLcode result)
{
    std::string_view buffer(t.error_buffer);
    while (!buffer.empty() && (buffer.back() == '\n' || buffer.back() == '\r'))
        buffer.remove_suffix(1);
    if (!buffer.empty())
        return std::string(buffer);
    return result == CURLE_OK ? std::string() : std::string(curl_easy_strerror(result));
}

// Turns a finished hop into the request's outcome. Runs on the I/O thread.
Outcome outcome_of(Transfer& t, CURLcode result)
{
    if (t.redirect_error)
        return unexpected(std::move(*t.redirect_error));
    CURL* easy = t.easy.get();
    if (result == CURLE_OK || t.final_head) {
        long status = 0;
        CURLcode read = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // An answer whose status cannot be read is no answer.
        if (read != CURLE_OK || status < 100 || status > 999)
            return unexpected(Error { ErrorKind::Request, std::string(t.requested.href()), read != CURLE_OK ? curl_easy_strerror(read) : "no status" });
        Response response;
        response.status = static_cast<uint16_t>(status);
        response.url = t.url;
        if (result == CURLE_OK)
            response.body = std::move(t.received);
        else if (t.over_limit)
            response.body = unexpected(Error { ErrorKind::Decode, std::nullopt, "body larger than the limit",
                t.settings->options.body_limit });
        else
            response.body = unexpected(Error { ErrorKind::Decode, std::nullopt, detail_of(t, result) });
        return response;
    }
    // An address the URL standard accepts but libcurl does not.
    if (result == CURLE_URL_MALFORMAT)
        return unexpected(builder_error(detail_of(t, result)));
    return unexpected(Error { ErrorKind::Request, std::string(t.requested.href()), detail_of(t, result) });
}

// The one curl multi loop of the process, on its own thread. Never
// destroyed: requests may be in flight until the process ends.
class Loop {
public:
    static Loop& instance()
    {
        static Loop* loop = new Loop;
        return *loop;
    }

    void submit(std::unique_ptr<Transfer> transfer)
    {
        if (!m_multi) {
            finish(std::move(transfer), unexpected(builder_error("no curl multi handle")));
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_pending.push_back(std::move(transfer));
        }
        // Should the wake-up fail, the loop still looks for new transfers at
        // least once a second.
        (void)curl_multi_wakeup(m_multi.get());
    }

private:
    Loop()
    {
        global_init();
        m_multi.reset(curl_multi_init());
        if (!m_multi)
            return;
        // One connection per request, never shared by multiplexing.
        if (curl_multi_setopt(m_multi.get(), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING)) != CURLM_OK) {
            m_multi.reset();
            return;
        }
        m_thread = std::thread([this] { run(); });
        m_thread.detach();
    }

    // Runs on the I/O thread.
    void run()
    {
        std::vector<std::unique_ptr<Transfer>> incoming;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                incoming.swap(m_pending);
            }
            for (auto& transfer : incoming)
                start(std::move(transfer));
            incoming.clear();

            int running = 0;
            if (CURLMcode performed = curl_multi_perform(m_multi.get(), &running); performed != CURLM_OK) {
                fail_all(performed);
                continue;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                CURL* easy = message->easy_handle;
                CURLcode result = message->data.result;
                auto found = m_active.find(easy);
                if (found == m_active.end())
                    continue;
                auto transfer = std::move(found->second);
                m_active.erase(found);
                detach(*transfer);
                if (transfer->next_hop) {
                    follow(std::move(transfer));
                    continue;
                }
                auto outcome = outcome_of(*transfer, result);
                finish(std::move(transfer), std::move(outcome));
            }
            if (CURLMcode polled = curl_multi_poll(m_multi.get(), nullptr, 0, 1000, nullptr); polled != CURLM_OK)
                fail_all(polled);
        }
    }

    // Hands the transfer's hop to libcurl. Runs on the I/O thread.
    void start(std::unique_ptr<Transfer> transfer)
    {
        CURL* easy = transfer->easy.get();
        if (CURLMcode added = curl_multi_add_handle(m_multi.get(), easy); added != CURLM_OK) {
            Error error { ErrorKind::Request, std::string(transfer->requested.href()), curl_multi_strerror(added) };
            finish(std::move(transfer), unexpected(std::move(error)));
            return;
        }
        m_active.emplace(easy, std::move(transfer));
    }

    // The next hop of a redirect, within the time left of the whole
    // exchange. Runs on the I/O thread, between two rounds of libcurl's work.
    void follow(std::unique_ptr<Transfer> transfer)
    {
        auto& t = *transfer;
        url::Url next = std::move(*t.next_hop);
        ++t.redirects;
        auto left = time_left(t);
        if (!left) {
            Error error { ErrorKind::Request, std::string(t.requested.href()), "Operation timed out while following redirects" };
            finish(std::move(transfer), unexpected(std::move(error)));
            return;
        }
        if (!begin_hop(t, std::move(next), method_after_redirect(t.method, t.head_status), *left)) {
            finish(std::move(transfer), unexpected(builder_error()));
            return;
        }
        start(std::move(transfer));
    }

    // Leaves the multi handle; a handle that cannot leave it is kept alive
    // rather than freed while libcurl may still touch it.
    void detach(Transfer& transfer)
    {
        if (curl_multi_remove_handle(m_multi.get(), transfer.easy.get()) != CURLM_OK)
            (void)transfer.easy.release();
    }

    // The multi handle failed as a whole: every transfer in it fails, with
    // libcurl's words for why.
    void fail_all(CURLMcode code)
    {
        auto active = std::move(m_active);
        m_active.clear();
        for (auto& [easy, transfer] : active) {
            detach(*transfer);
            Error error { ErrorKind::Request, std::string(transfer->requested.href()), curl_multi_strerror(code) };
            finish(std::move(transfer), unexpected(std::move(error)));
        }
    }

    static void finish(std::unique_ptr<Transfer> transfer, Outcome outcome)
    {
        auto done = std::move(transfer->done);
        transfer.reset();
        done(std::move(outcome));
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Transfer>> m_pending;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> m_active;
    curl::Ptr<CURLM> m_multi;
    std::thread m_thread;
};

void send(const std::shared_ptr<const Client::Settings>& settings, Method method, std::string_view url,
    std::string body, Completion done)
{
    // The request address: the WHATWG serialization of the text, which
    // error texts show and libcurl is given; only http and https.
    auto parsed = url::Url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        done(unexpected(builder_error()));
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->settings = settings;
    transfer->requested = *parsed;
    transfer->deadline = Clock::now() + settings->options.timeout;
    transfer->body = std::move(body);

    // The default headers in their order; the request's own Content-Type
    // takes the place of a default one. "Expect:" keeps libcurl from waiting
    // for a 100 Continue before a larger body. Every hop sends the same.
    Headers request_headers = settings->options.default_headers;
    if (method == Method::Post) {
        bool replaced = false;
        for (auto& [name, value] : request_headers) {
            if (same_name(name, "Content-Type")) {
                value = "application/json";
                replaced = true;
            }
        }
        if (!replaced)
            request_headers.emplace_back("Content-Type", "application/json");
        request_headers.emplace_back("Expect", "");
    }
    bool ok = true;
    for (const auto& [name, value] : request_headers) {
        // "Name;" is libcurl's way to send a header with an empty value,
        // except for Expect, whose "Expect:" form removes it.
        std::string line = !value.empty() ? name + ": " + value : name + (same_name(name, "Expect") ? ":" : ";");
        curl_slist* grown = curl_slist_append(transfer->headers.get(), line.c_str());
        if (!grown) {
            ok = false;
            break;
        }
        transfer->headers.release();
        transfer->headers.reset(grown);
    }
    if (!ok || !begin_hop(*transfer, std::move(parsed).value(), method, settings->options.timeout)) {
        done(unexpected(builder_error()));
        return;
    }
    transfer->done = std::move(done);
    Loop::instance().submit(std::move(transfer));
}

Outcome wait_for(const std::function<void(Completion)>& start)
{
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    start([promise](Outcome outcome) { promise->set_value(std::move(outcome)); });
    return future.get();
}

} // namespace

void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Error::message() const
{
    std::string text;
    switch (kind) {
    case ErrorKind::Builder:
        text = "builder error";
        break;
    case ErrorKind::Request:
        text = "error sending request";
        break;
    case ErrorKind::Redirect:
        text = "error following redirect";
        break;
    case ErrorKind::Decode:
        text = "error decoding response body";
        break;
    }
    if (body_limit)
        text += ": the answer is larger than the limit of " + amount_of_bytes(*body_limit);
    if (url)
        text += " for url (" + *url + ")";
    return text;
}

Result<Client, Error> Client::build(ClientOptions options)
{
    if (options.timeout.count() <= 0 || !is_header_value(options.user_agent))
        return unexpected(builder_error());
    for (const auto& [name, value] : options.default_headers) {
        if (!is_header_name(name) || !is_header_value(value))
            return unexpected(builder_error());
    }
    Settings settings { std::move(options), environment("SSL_CERT_FILE"), environment("SSL_CERT_DIR"),
        std::nullopt, std::nullopt, {} };
    // A CGI program must not take HTTP_PROXY from a request header that the
    // server put into its environment; this client then uses no proxy.
    if (!std::getenv("REQUEST_METHOD")) {
        auto all = environment_either("ALL_PROXY", "all_proxy");
        settings.http_proxy = environment_either("HTTP_PROXY", "http_proxy");
        if (!settings.http_proxy)
            settings.http_proxy = all;
        settings.https_proxy = environment_either("HTTPS_PROXY", "https_proxy");
        if (!settings.https_proxy)
            settings.https_proxy = all;
        settings.no_proxy = environment_either("NO_PROXY", "no_proxy").value_or("");
    }
    return Client(std::make_shared<const Settings>(std::move(settings)));
}

void Client::post_json(std::string_view url, std::string body, Completion done) const
{
    send(m_settings, Method::Post, url, std::move(body), std::move(done));
}

void Client::head(std::string_view url, Completion done) const
{
    send(m_settings, Method::Head, url, {}, std::move(done));
}

Outcome Client::post_json_blocking(std::string_view url, std::string body) const
{
    return wait_for([&](Completion done) { post_json(url, std::move(body), std::move(done)); });
}

Outcome Client::head_blocking(std::string_view url) const
{
    return wait_for([&](Completion done) { head(url, std::move(done)); });
}

} // namespace tamsy::http
