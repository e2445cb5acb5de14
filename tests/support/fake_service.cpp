/*
 * Runs the Python helper scripts as child processes and talks to them over plain HTTP on
 * 127.0.0.1. ChildScript spawns the interpreter with the script, its arguments and a --port-file
 * path, then polls until that file exists and parses it as JSON. FakeService and ConnectProxy read
 * their ports from that JSON and send every control call through control_request, a direct curl
 * request that throws unless the answer is 200. Each fixture owns a TemporaryDirectory holding the
 * port file (and, for FakeService, the default TLS folder); since it is declared before the child,
 * it is built before the child starts and removed only after the child has ended.
 */
#include "tests/support/fake_service.h"

#include "platform/base/curl_ptr.h"
#include "platform/http/http_client.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so the child inherits this process's current environment, including
// variables a test has set with setenv.
extern char** environ;

namespace tamsy::test {

namespace {

std::string script_path(std::string_view name)
{
    // Joins the folder named by the TAMSY_TEST_SUPPORT_DIR macro with the script's file name, so
    // the script is found by absolute path whatever the working directory is.
    return std::string(TAMSY_TEST_SUPPORT_DIR) + "/" + std::string(name);
}

// curl's write callback: each chunk holds size * count bytes; returning that same count tells curl
// all of it was taken, while any other count makes the transfer fail.
size_t append_body(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

TemporaryDirectory::TemporaryDirectory()
{
    // An unset or empty TMPDIR falls back to /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tamsy-test-XXXXXX";
    // mkdtemp replaces the six X's in place, which is why it is given pattern.data() and pattern
    // is then copied into m_path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The error_code overload never throws, so a failed cleanup cannot escape the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ChildScript::ChildScript(std::string_view script, std::vector<std::string> arguments, const std::string& port_file)
{
    // argv[0] is the interpreter named by TAMSY_PYTHON; posix_spawn, unlike posix_spawnp, takes it
    // as a path and does not search PATH.
    std::vector<std::string> words { TAMSY_PYTHON, script_path(script) };
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("--port-file");
    words.push_back(port_file);
    // argv points into the strings of words, so words must outlive the posix_spawn call; the list
    // ends with the null pointer the exec family requires.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The script also announces its ports on standard output, for people;
    // the port file is what is read here, and the caller's standard output
    // stays its own (a benchmark prints its JSON there).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to /dev/null; standard error stays shared, so the script's errors
    // still reach the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn reports failure through its return value rather than errno, which is why rc is
    // what strerror is given.
    int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + std::string(script) + ": " + std::strerror(rc));

    // The script writes its port file (atomically) once it listens.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 10 ms for up to 60 seconds, stopping early if the child exits.
    while (!std::filesystem::exists(port_file)) {
        int status = 0;
        // With WNOHANG waitpid returns the pid only once the child has exited and been reaped;
        // m_pid is then cleared so nothing signals a reaped pid.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error(std::string(script) + " exited before listening");
        }
        // On timeout the child is killed and reaped before throwing, because a constructor that
        // throws never runs its destructor.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            throw std::runtime_error(std::string(script) + " did not start listening");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // parse throws if the file's contents are not valid JSON.
    std::ifstream file(port_file);
    m_info = nlohmann::json::parse(file);
}

ChildScript::~ChildScript()
{
    // m_pid is -1 when the constructor already reaped the child; otherwise SIGTERM is followed by
    // a blocking waitpid so no zombie is left.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

nlohmann::json control_request(uint16_t port, std::string_view method, std::string_view path, const std::string& body)
{
    // Called before each request's curl_easy_init.
    tamsy::http::global_init();
    auto curl = tamsy::curl::adopt(curl_easy_init());
    if (!curl)
        throw std::runtime_error("curl_easy_init failed");
    std::string url = "http://127.0.0.1:" + std::to_string(port) + std::string(path);
    // A NUL-terminated copy of the view, needed by CURLOPT_CUSTOMREQUEST's C string.
    std::string method_text(method);
    std::string answer;
    // Zeroed so that an empty first byte later means curl left no message.
    char error[CURL_ERROR_SIZE] = {};
    // An empty CURLOPT_PROXY turns proxy use off even when proxy variables are set; NOSIGNAL keeps
    // curl from using signals for timeouts; the && chain stops at the first option that fails.
    bool ok = curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error) == CURLE_OK
        && curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()) == CURLE_OK
        && curl_easy_setopt(curl.get(), CURLOPT_PROXY, "") == CURLE_OK
        && curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "") == CURLE_OK
        && curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L) == CURLE_OK
        && curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method_text.c_str()) == CURLE_OK
        && curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &append_body) == CURLE_OK
        && curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer) == CURLE_OK;
    // Only POST sends a body, and its size is set explicitly so it is not measured by strlen; a
    // GET's body argument is ignored.
    if (ok && method == "POST")
        ok = curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size())) == CURLE_OK
            && curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str()) == CURLE_OK;
    if (!ok)
        throw std::runtime_error("cannot set up the control request");
    // Prefers curl's detailed text from the error buffer and falls back to the generic message for
    // rc.
    if (CURLcode rc = curl_easy_perform(curl.get()); rc != CURLE_OK)
        throw std::runtime_error("control request " + url + " failed: " + (error[0] ? error : curl_easy_strerror(rc)));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Any other status, a 204 or a redirect included, throws with the answer's body in the
    // message.
    if (status != 200)
        throw std::runtime_error("control request " + url + " answered " + std::to_string(status) + ": " + answer);
    // The answer must be JSON: an empty 200 body makes parse throw.
    return nlohmann::json::parse(answer);
}

namespace {

// Example: cert_dir "/tmp/d/tls" and port 0 give --cert-dir /tmp/d/tls --port 0; ChildScript then
// appends --port-file.
std::vector<std::string> service_arguments(const std::string& cert_dir, uint16_t port)
{
    return { "--cert-dir", cert_dir, "--port", std::to_string(port) };
}

} // namespace

FakeService::FakeService()
    : FakeService(Options {})
{
}

// The initialisers depend on declaration order: m_cert_dir reads m_directory, m_child reads
// m_cert_dir, and the three ports read m_child.info(); at() throws if the port file lacks a key.
FakeService::FakeService(Options options)
    : m_cert_dir(options.cert_dir.empty() ? m_directory.path() + "/tls" : options.cert_dir)
    , m_child("fake_service.py", service_arguments(m_cert_dir, options.port), m_directory.path() + "/ports.json")
    , m_port(m_child.info().at("port").get<uint16_t>())
    , m_http_port(m_child.info().at("http_port").get<uint16_t>())
    , m_control_port(m_child.info().at("control_port").get<uint16_t>())
{
}

std::string FakeService::origin() const
{
    return "https://127.0.0.1:" + std::to_string(m_port);
}

void FakeService::trust_in_environment() const
{
    // Overwrites both variables for the whole process, since setenv's last argument 1 replaces
    // existing values.
    setenv("SSL_CERT_FILE", ca_file().c_str(), 1);
    setenv("SSL_CERT_DIR", ca_dir().c_str(), 1);
}

nlohmann::json FakeService::control(std::string_view method, std::string_view path, const std::string& body) const
{
    return control_request(m_control_port, method, path, body);
}

void FakeService::script(const nlohmann::json& routes)
{
    control("POST", "/__control/script", routes.dump());
}

void FakeService::script(std::string_view route, const nlohmann::json& answers)
{
    // Example: script("POST /x", {{"status", 200}}) posts {"POST /x":{"status":200}}.
    script(nlohmann::json { { std::string(route), answers } });
}

nlohmann::json FakeService::requests() const
{
    return control("GET", "/__control/requests");
}

nlohmann::json FakeService::answer_ended(std::size_t index) const
{
    // Polls requests() every 20 ms; a request counts as answered once its record's "ended" field
    // is no longer null.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        nlohmann::json seen = requests();
        // size() > index guards the subscript; at() throws if the record has no "ended" key.
        if (seen.size() > index && !seen[index].at("ended").is_null())
            return seen[index];
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the answer to request " + std::to_string(index) + " did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

nlohmann::json FakeService::stats() const
{
    return control("GET", "/__control/stats");
}

void FakeService::reset()
{
    control("POST", "/__control/reset");
}

void FakeService::down()
{
    control("POST", "/__control/down");
}

void FakeService::up()
{
    control("POST", "/__control/up");
}

void FakeService::set_tls(std::string_view profile)
{
    // Example: set_tls("untrusted") posts {"profile":"untrusted"}.
    control("POST", "/__control/tls", nlohmann::json { { "profile", profile } }.dump());
}

// Unlike FakeService, the proxy gets no extra arguments, and its log endpoints are reached on the
// proxy port itself.
ConnectProxy::ConnectProxy()
    : m_child("connect_proxy.py", {}, m_directory.path() + "/ports.json")
    , m_port(m_child.info().at("port").get<uint16_t>())
{
}

std::string ConnectProxy::url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

nlohmann::json ConnectProxy::log() const
{
    return control_request(m_port, "GET", "/__log");
}

void ConnectProxy::clear()
{
    control_request(m_port, "POST", "/__log/clear");
}

} // namespace tamsy::test
