#pragma once

// A varied set of URL inputs that the parser's fast path does not take:
// bases, credentials, ports, IPv4 and IPv6 hosts, IDNA, upper case,
// percent-encoding, dot segments, backslashes, tabs and newlines, non-special
// and file URLs, and some that fail. Made by a fixed recipe, so every run and
// both parsers see the same inputs.

#include <string>
#include <vector>

namespace tamsy::bench {

struct VariedInput {
    std::string input;
    int base; // index into varied_bases(), or -1 for none
};

const std::vector<std::string>& varied_bases();
std::vector<VariedInput> varied_inputs();

} // namespace tamsy::bench
