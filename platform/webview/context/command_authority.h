#pragma once

// Which window and which page may invoke which command. The program hands
// the shell a finished authority; the shell consults it before routing any
// invocation and never changes it.

#include "platform/base/result.h"
#include "platform/url/url.h"
#include "platform/webview/context/label_pattern.h"
#include "platform/webview/context/local_origin.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy::url {
class UrlPattern;
}

namespace tamsy::webview {

// ---- Permission manifests: carried as data, never consulted by the check.

struct PermissionScope {
    // Scope values as JSON texts; none of the program's permissions has any.
    std::optional<std::vector<std::string>> allow;
    std::optional<std::vector<std::string>> deny;
};

struct Permission {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    PermissionScope scope;
    std::optional<std::vector<std::string>> platforms;
    std::optional<uint64_t> version;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // A bare identifier names a permission of the same manifest; "<manifest
    // key>:<set>" names a set of another manifest.
    std::vector<std::string> members;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions; // by identifier
    std::map<std::string, PermissionSet> permission_sets;
    std::optional<std::string> schema; // JSON text
};

using PermissionManifests = std::map<std::string, PermissionManifest>;

// ---- Capability table.

struct RemotePatternError {
    std::string message;
};

// A URL pattern for the pages of a remote origin, kept beside its source.
class RemotePattern {
public:
    // An absent or empty search or hash becomes "*", and so does an absent,
    // empty or "/" pathname, before the pattern is compiled.
    static Result<RemotePattern, RemotePatternError> compile(std::string_view source);

    RemotePattern(RemotePattern&&) noexcept;
    RemotePattern& operator=(RemotePattern&&) noexcept;
    ~RemotePattern();

    // A test that fails with an error counts as no match.
    bool matches(const url::Url& address) const;
    std::string_view source() const { return m_source; }

private:
    RemotePattern(std::string source, std::unique_ptr<url::UrlPattern> pattern);

    std::string m_source;
    std::unique_ptr<url::UrlPattern> m_pattern;
};

// Where an entry may be used from: the local origin, or pages matching a
// remote pattern (std::nullopt means local).
struct ResolvedEntry {
    std::optional<RemotePattern> remote;
    std::vector<LabelPattern> windows;
    std::vector<LabelPattern> webviews;
    std::optional<uint64_t> scope_id;

    bool is_local() const { return !remote.has_value(); }
};

// Command key -> its entries. Keys compare byte by byte and are looked up
// whole.
using CapabilityTable = std::map<std::string, std::vector<ResolvedEntry>, std::less<>>;

struct ResolvedScope {
    std::vector<std::string> allow; // JSON texts
    std::vector<std::string> deny;
};

// The origin of the page that made an invocation, as the bridge reports it.
class InvocationOrigin {
public:
    static InvocationOrigin local() { return InvocationOrigin(std::nullopt); }
    static InvocationOrigin remote(url::Url address) { return InvocationOrigin(std::move(address)); }
    // Local when the address has the local scheme and host, remote otherwise.
    static InvocationOrigin from_address(const url::Url& address);

    bool is_local() const { return !m_address.has_value(); }
    // The page address of a remote invocation; nullptr when local.
    const url::Url* remote_address() const { return m_address ? &*m_address : nullptr; }

private:
    explicit InvocationOrigin(std::optional<url::Url> address)
        : m_address(std::move(address))
    {
    }

    std::optional<url::Url> m_address;
};

struct CommandAuthority {
    PermissionManifests manifests;
    CapabilityTable allowed_commands;
    CapabilityTable denied_commands;
    std::map<uint64_t, ResolvedScope> command_scopes;
    ResolvedScope global_scope;
    // Subjects the program's own commands (keys without "plugin:") to the
    // check as well.
    bool own_commands_checked { true };

    // The entries of `command` that allow this invocation, in table order;
    // std::nullopt when the call is refused.
    std::optional<std::vector<const ResolvedEntry*>> resolve_access(std::string_view command,
        std::string_view window_label, std::string_view webview_label,
        const InvocationOrigin& origin) const;
};

} // namespace tamsy::webview
