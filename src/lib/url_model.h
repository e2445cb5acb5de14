#pragma once

// The shell's addresses and its origin rule: the service origin text, origin
// comparison, the tests that tell service, dashboard, signed-out and local
// addresses apart, and the builders of the local sign-in and offline
// addresses and of safe dashboard addresses. Free functions without state:
// nothing is cached, every call parses its constants again.

#include "platform/url/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

// The service origin text with white space trimmed from both ends and every
// trailing '/' removed; app_base_url() applies it to the compiled-in text.
std::string app_base_url_from(std::string_view raw_origin);
std::string app_base_url();

// Scheme, host text and effective port equal; unlike the URL Standard's
// origins, this holds for non-special schemes too.
bool same_origin(const tamsy::url::Url& a, const tamsy::url::Url& b);

// "/dashboard" or a path below it.
bool is_dashboard_path(std::string_view path);
bool is_app_url(const tamsy::url::Url& address);
bool is_dashboard_url(const tamsy::url::Url& address);
bool is_desktop_logged_out_url(const tamsy::url::Url& address);
bool is_desktop_shell_url(const tamsy::url::Url& address);

// tamsy://localhost/?desktop_logged_out=1
tamsy::Result<tamsy::url::Url, tamsy::url::ParseError> desktop_login_shell_url();
// tamsy://localhost/?offline=1, and &return_to=<form-encoded> when given.
tamsy::Result<tamsy::url::Url, tamsy::url::ParseError> desktop_offline_shell_url(
    std::optional<std::string_view> return_to);

// A safe dashboard address of the origin for a requested address; every bad,
// foreign or non-dashboard request gives the default one.
tamsy::url::Url dashboard_url_for_origin(std::optional<std::string_view> requested, const tamsy::url::Url& origin);
// The origin with the path "/dashboard", the query "desktop=1", no fragment.
tamsy::url::Url default_dashboard_url_for_origin(const tamsy::url::Url& origin);

} // namespace tamsy_corvel_desktop_lib
