#pragma once

// Semantic Versioning 2.0.0 version numbers: the package version is parsed
// from text when the application context is built.

#include "platform/base/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tamsy::webview {

struct SemanticVersionError {
    // A sentence naming what was wrong and where, e.g.
    // "unexpected character 'x' after patch version number".
    std::string message;
};

struct SemanticVersion {
    uint64_t major { 0 };
    uint64_t minor { 0 };
    uint64_t patch { 0 };
    // The dot-separated identifiers after '-' and after '+', without the
    // separator; empty when absent (the grammar forbids empty ones).
    std::string pre_release;
    std::string build_metadata;

    // The whole text must be one version: no leading 'v', no white space.
    static Result<SemanticVersion, SemanticVersionError> parse(std::string_view text);

    // "major.minor.patch[-pre][+build]".
    std::string to_string() const;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

} // namespace tamsy::webview
