#pragma once

// Test fixtures over the helper scripts of this folder: the fake HTTPS
// service (fake_service.py) and the recording CONNECT proxy
// (connect_proxy.py), each a child process on 127.0.0.1 that ends with its
// owner. Failures to start throw std::runtime_error.
//
//   tamsy::test::FakeService service;          // fresh CA, free port
//   service.trust_in_environment();            // SSL_CERT_FILE / SSL_CERT_DIR
//   service.script("POST /api/desktop/auth/login", {{"status", 422}, {"json", {...}}});
//   auto seen = service.requests();            // every request it received

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tamsy::test {

// A helper script running as a child process; ended (SIGTERM) on destruction.
class ChildScript {
public:
    ChildScript(std::string_view script, std::vector<std::string> arguments, const std::string& port_file);
    ~ChildScript();
    ChildScript(const ChildScript&) = delete;
    ChildScript& operator=(const ChildScript&) = delete;

    // What the script wrote to its port file once listening.
    const nlohmann::json& info() const { return m_info; }

private:
    pid_t m_pid { -1 };
    nlohmann::json m_info;
};

// A fresh directory under $TMPDIR (or /tmp), removed on destruction.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

class FakeService {
public:
    struct Options {
        uint16_t port { 0 }; // 0 picks a free port
        // The TLS material of another service (its cert_dir()), so that a
        // client trusting one trusts both; empty makes fresh material.
        std::string cert_dir {};
    };
    FakeService();
    explicit FakeService(Options options);

    uint16_t port() const { return m_port; }
    // "https://127.0.0.1:<port>"
    std::string origin() const;
    // A plain-HTTP listener of the same service (redirect-to-http targets).
    uint16_t http_port() const { return m_http_port; }
    // The control API stays reachable here while the service is down.
    uint16_t control_port() const { return m_control_port; }

    const std::string& cert_dir() const { return m_cert_dir; }
    std::string ca_file() const { return m_cert_dir + "/ca.pem"; }
    std::string ca_dir() const { return m_cert_dir + "/certs"; }
    std::string server_cert() const { return m_cert_dir + "/server.pem"; }

    // Sets SSL_CERT_FILE to the test CA and SSL_CERT_DIR to its hashed
    // directory: this machine sets both to the system bundle.
    void trust_in_environment() const;

    // {"METHOD /path": answer or [answers...]}; see README.md for answers.
    void script(const nlohmann::json& routes);
    void script(std::string_view route, const nlohmann::json& answers);
    nlohmann::json requests() const;
    // Waits until the answer to the index-th request since the last reset has
    // ended, and returns that request's record, whose "ended" says how
    // ("complete", "broken" when the client went away, ...). Throws after a
    // minute.
    nlohmann::json answer_ended(std::size_t index) const;
    // {"connections", "active", "max_concurrent", "requests", "lingering"}:
    // the counts since the last reset(); "lingering" counts requests from
    // before it that are still being handled.
    nlohmann::json stats() const;
    void reset();
    // Stops listening on port() (connections are refused) / listens again.
    void down();
    void up();
    // "trusted", "untrusted" or "wrong-host": the certificate of new connections.
    void set_tls(std::string_view profile);

private:
    nlohmann::json control(std::string_view method, std::string_view path, const std::string& body = {}) const;

    TemporaryDirectory m_directory;
    std::string m_cert_dir;
    ChildScript m_child;
    uint16_t m_port { 0 };
    uint16_t m_http_port { 0 };
    uint16_t m_control_port { 0 };
};

class ConnectProxy {
public:
    ConnectProxy();
    uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string url() const;
    // [{"method", "target", "headers"}...]: every request that went through.
    nlohmann::json log() const;
    void clear();

private:
    TemporaryDirectory m_directory;
    ChildScript m_child;
    uint16_t m_port { 0 };
};

// A plain-HTTP request to a helper on 127.0.0.1, direct (no proxy, whatever
// the environment says). Answers the JSON body; throws on failure.
nlohmann::json control_request(uint16_t port, std::string_view method, std::string_view path, const std::string& body = {});

} // namespace tamsy::test
