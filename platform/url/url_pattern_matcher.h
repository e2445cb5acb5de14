#pragma once

// The matcher behind URL patterns: a syntax tree for the component patterns
// (and the regular-expression groups inside them, which
// url_pattern_regex_parser.h reads into it), and a compiled program run by a
// Thompson-style virtual machine.
//
// The machine keeps at most one thread per instruction and walks the input
// once, so a full match costs O(n * m) steps for an input of n bytes and a
// program of m instructions, plus the copy of each thread's capture offsets.
// Threads are kept in priority order (a greedy loop prefers another turn, a
// lazy one prefers to stop), which yields the same captures that a
// backtracking engine finds first, without its exponential worst case.
// A turn of a loop whose body can match nothing must consume something, as
// in ECMAScript; if two turns of such a loop meet at one instruction and
// position, the machine keeps the one of higher priority, where a
// backtracking engine could still fall back to the other.
//
// Matching works on bytes. Component texts of parsed URLs are ASCII (the URL
// serializer percent-encodes the rest), so a class or "." meets at most one
// byte of a non-ASCII character only in inputs a URL never yields.

#include "platform/base/result.h"
#include "platform/url/url_pattern_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy::url::pattern_detail {

// A set of bytes; the bytes 0x80-0xFF stand for non-ASCII characters as a
// whole (a class that takes all of them, like [^a] or \D, has them all).
class ByteSet {
public:
    bool contains(uint8_t b) const { return (m_words[b >> 6] >> (b & 63)) & 1; }
    void add(uint8_t b) { m_words[b >> 6] |= uint64_t { 1 } << (b & 63); }
    void add_range(uint8_t lo, uint8_t hi);
    void add_non_ascii();
    void add_other_case();
    void complement();
    void unite(const ByteSet& other);
    void intersect(const ByteSet& other);
    void subtract(const ByteSet& other);

private:
    std::array<uint64_t, 4> m_words {};
};

inline constexpr uint32_t unbounded = UINT32_MAX;

struct Node {
    enum class Kind : uint8_t {
        Empty,
        Byte,
        Set,
        Concat,
        Alternation,
        Repeat,
        Capture,
        InputStart,
        InputEnd,
        WordBoundary,
        NotWordBoundary,
    };
    Kind kind { Kind::Empty };
    uint8_t byte { 0 };
    bool greedy { true };
    uint32_t min { 0 };
    uint32_t max { 0 };
    uint32_t capture { 0 };
    ByteSet set;
    std::vector<Node> children;
};

inline constexpr bool is_ascii_alpha(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

Node make_concat(std::vector<Node> children);
Node make_repeat(Node child, uint32_t min, uint32_t max, bool greedy);
Node make_capture(Node child, uint32_t index);
Node make_set(const ByteSet& set);
// One byte; an ASCII letter matches either case when ignore_case is set.
Node make_byte(uint8_t byte, IgnoreCase ignore_case);
// Literal text, byte by byte as make_byte.
Node make_literal(std::string_view text, IgnoreCase ignore_case);
// What "." takes: every byte but the line terminators.
ByteSet dot_set();
// [^<delimiter>]+? and .* of the pattern syntax.
Node make_segment_wildcard(std::string_view delimiter);
Node make_full_wildcard();

class Program {
public:
    static Result<Program, PatternError> compile(const Node& root, uint32_t capture_count);

    // Whether the program matches the whole input. On success each capture
    // k has its start and end offsets at slots[2k] and slots[2k+1], or -1
    // when it took no part in the match.
    bool full_match(std::string_view input, std::vector<int64_t>* slots) const;

private:
    enum class Op : uint8_t {
        Byte,
        Set,
        Split,
        Jump,
        Save,
        Progress,
        InputStart,
        InputEnd,
        WordBoundary,
        NotWordBoundary,
        Match,
    };
    struct Inst {
        Op op;
        uint8_t byte;
        uint32_t x; // Set: set index; Split/Jump: first target; Save/Progress: slot
        uint32_t y; // Split: second target
    };
    struct Emitter;

    std::vector<Inst> m_insts;
    std::vector<ByteSet> m_sets;
    uint32_t m_capture_slot_count { 0 };
    uint32_t m_slot_count { 0 }; // captures, then the marks of loops whose body can match nothing
};

} // namespace tamsy::url::pattern_detail
