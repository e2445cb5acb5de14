/*
 * Compiles the remote URL patterns of capability entries and decides whether an invocation may
 * run. resolve_access lets the program's own commands through unchecked when the authority says
 * so, refuses any call that a denied entry matches, and otherwise returns the allowed entries that
 * match, refusing when there are none. An entry matches when its context fits the origin (a local
 * entry for a local call, a remote pattern accepting the page address for a remote one) and at
 * least one of its webview or window label patterns matches.
 */
#include "platform/webview/context/command_authority.h"

#include "platform/url/url_pattern.h"

namespace tamsy::webview {

RemotePattern::RemotePattern(std::string source, std::unique_ptr<url::UrlPattern> pattern)
    : m_source(std::move(source))
    , m_pattern(std::move(pattern))
{
}

RemotePattern::RemotePattern(RemotePattern&&) noexcept = default;
RemotePattern& RemotePattern::operator=(RemotePattern&&) noexcept = default;
RemotePattern::~RemotePattern() = default;

Result<RemotePattern, RemotePatternError> RemotePattern::compile(std::string_view source)
{
    auto init = url::parse_constructor_string(source);
    if (!init)
        return unexpected(RemotePatternError { init.error().message });
    // A grant for an origin covers every page of it: whatever path, query
    // and fragment the text leaves open.
    if (!init->search || init->search->empty())
        init->search = "*";
    if (!init->hash || init->hash->empty())
        init->hash = "*";
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/")
        init->pathname = "*";
    auto pattern = url::UrlPattern::create(*init);
    if (!pattern)
        return unexpected(RemotePatternError { pattern.error().message });
    return RemotePattern(std::string(source), std::make_unique<url::UrlPattern>(std::move(pattern).value()));
}

bool RemotePattern::matches(const url::Url& address) const
{
    // A moved-from RemotePattern holds a null pointer and so matches nothing.
    return m_pattern && m_pattern->test(address);
}

InvocationOrigin InvocationOrigin::from_address(const url::Url& address)
{
    // Both scheme and host must match; another host under the local scheme counts as remote.
    if (address.scheme() == local_scheme && address.host() == local_host)
        return local();
    return remote(address);
}

namespace {

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label)
{
    for (const auto& pattern : patterns) {
        if (pattern.matches(label))
            return true;
    }
    return false;
}

bool entry_matches(const ResolvedEntry& entry, std::string_view window_label, std::string_view webview_label,
    const InvocationOrigin& origin)
{
    // remote_address() is only dereferenced on the remote branch, where it is never null.
    bool context_matches = origin.is_local()
        ? entry.is_local()
        : !entry.is_local() && entry.remote->matches(*origin.remote_address());
    if (!context_matches)
        return false;
    // Either label list suffices; an entry whose two lists are both empty never matches.
    return any_matches(entry.webviews, webview_label) || any_matches(entry.windows, window_label);
}

std::vector<const ResolvedEntry*> matching_entries(const CapabilityTable& table, std::string_view command,
    std::string_view window_label, std::string_view webview_label, const InvocationOrigin& origin)
{
    std::vector<const ResolvedEntry*> selected;
    // The key is looked up whole, so "plugin:app" does not reach the entries of "plugin:app|name".
    auto found = table.find(command);
    if (found == table.end())
        return selected;
    for (const auto& entry : found->second) {
        if (entry_matches(entry, window_label, webview_label, origin))
            selected.push_back(&entry);
    }
    return selected;
}

} // namespace

std::optional<std::vector<const ResolvedEntry*>> CommandAuthority::resolve_access(std::string_view command,
    std::string_view window_label, std::string_view webview_label, const InvocationOrigin& origin) const
{
    // This early path returns an empty list, not std::nullopt, so an empty result still means
    // "allowed" and only std::nullopt means refusal.
    if (!own_commands_checked && !command.starts_with("plugin:"))
        return std::vector<const ResolvedEntry*> {};
    // A matching denial wins over any allowance, whatever order the tables hold them in.
    if (!matching_entries(denied_commands, command, window_label, webview_label, origin).empty())
        return std::nullopt;
    auto allowed = matching_entries(allowed_commands, command, window_label, webview_label, origin);
    if (allowed.empty())
        return std::nullopt;
    return allowed;
}

} // namespace tamsy::webview
