/*
 * Builds regular-expression syntax trees from small node helpers, compiles a tree into a flat
 * instruction list with an Emitter that appends instructions and back-patches their jump targets,
 * and runs the list over an input with full_match. ByteSet is a 256-bit bitmap held in four 64-bit
 * words, one bit per byte value. A Program owns its instructions, a table of byte sets that Set
 * instructions index, and a slot count made of two capture slots per group followed by mark slots
 * that compile allocates for loops whose body can match nothing. full_match advances every live
 * thread one byte at a time, keeping at most one thread per instruction at each position, and
 * returns the first thread in priority order that reaches Match at the end of the input.
 */
#include "platform/url/url_pattern_matcher.h"

#include <algorithm>
#include <utility>

namespace tamsy::url::pattern_detail {

// A program larger than this is refused when compiled: counted repeats such
// as a{1000}{1000} would otherwise grow without bound.
static constexpr size_t max_program_size = 1 << 16;

// The counter is unsigned rather than uint8_t so that a range ending at 255 terminates instead of
// wrapping to 0; when lo > hi nothing is added.
void ByteSet::add_range(uint8_t lo, uint8_t hi)
{
    for (unsigned b = lo; b <= hi; ++b)
        add(static_cast<uint8_t>(b));
}

void ByteSet::add_non_ascii()
{
    // Words 2 and 3 hold the bits for bytes 128-255, so this adds all of 0x80-0xFF at once.
    m_words[2] = ~uint64_t { 0 };
    m_words[3] = ~uint64_t { 0 };
}

// For each ASCII letter pair, if either case is present both are added; for example {'Q', '1'}
// becomes {'Q', 'q', '1'}. Bytes other than letters are left as they are.
void ByteSet::add_other_case()
{
    for (uint8_t c = 'a'; c <= 'z'; ++c) {
        uint8_t upper = static_cast<uint8_t>(c - 'a' + 'A');
        if (contains(c) || contains(upper)) {
            add(c);
            add(upper);
        }
    }
}

// Flips all 256 bits, so the non-ASCII bytes 0x80-0xFF join the result whenever they were absent
// before.
void ByteSet::complement()
{
    for (auto& w : m_words)
        w = ~w;
}

void ByteSet::unite(const ByteSet& other)
{
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i] |= other.m_words[i];
}

void ByteSet::intersect(const ByteSet& other)
{
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i] &= other.m_words[i];
}

void ByteSet::subtract(const ByteSet& other)
{
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i] &= ~other.m_words[i];
}

Node make_concat(std::vector<Node> children)
{
    Node n;
    n.kind = Node::Kind::Concat;
    n.children = std::move(children);
    return n;
}

// max may be unbounded, which Program::compile turns into a loop rather than a chain of optional
// turns.
Node make_repeat(Node child, uint32_t min, uint32_t max, bool greedy)
{
    Node n;
    n.kind = Node::Kind::Repeat;
    n.min = min;
    n.max = max;
    n.greedy = greedy;
    n.children.push_back(std::move(child));
    return n;
}

Node make_capture(Node child, uint32_t index)
{
    Node n;
    n.kind = Node::Kind::Capture;
    n.capture = index;
    n.children.push_back(std::move(child));
    return n;
}

Node make_set(const ByteSet& set)
{
    Node n;
    n.kind = Node::Kind::Set;
    n.set = set;
    return n;
}

// Under IgnoreCase::Yes a letter becomes a two-byte set, for example 'a' becomes {a, A}; every
// other byte stays a plain Byte node.
Node make_byte(uint8_t b, IgnoreCase ignore_case)
{
    if (ignore_case == IgnoreCase::Yes && is_ascii_alpha(b)) {
        ByteSet s;
        s.add(b);
        s.add_other_case();
        return make_set(s);
    }
    Node n;
    n.kind = Node::Kind::Byte;
    n.byte = b;
    return n;
}

// An empty text yields a Concat with no children, which emits no instructions and counts as able
// to match nothing.
Node make_literal(std::string_view text, IgnoreCase ignore_case)
{
    std::vector<Node> bytes;
    bytes.reserve(text.size());
    for (char c : text)
        bytes.push_back(make_byte(static_cast<uint8_t>(c), ignore_case));
    return make_concat(std::move(bytes));
}

// With delimiter "/" this gives all bytes except '/', taken one or more times lazily; with an
// empty delimiter the complement of the empty set is all 256 bytes.
Node make_segment_wildcard(std::string_view delimiter)
{
    // The delimiter is one ASCII character or none; [^] takes everything.
    ByteSet s;
    for (char c : delimiter)
        s.add(static_cast<uint8_t>(c));
    s.complement();
    return make_repeat(make_set(s), 1, unbounded, false);
}

ByteSet dot_set()
{
    // "." stops at line terminators; U+2028 and U+2029 never occur unencoded
    // in a URL component.
    ByteSet s;
    s.add('\n');
    s.add('\r');
    s.complement();
    return s;
}

Node make_full_wildcard()
{
    return make_repeat(make_set(dot_set()), 0, unbounded, true);
}

// Tells repeat whether a loop body needs a progress mark. Empty, anchors and word boundaries fall
// to the default and consume nothing; an empty Concat counts as empty because all_of holds on no
// children.
static bool can_be_empty(const Node& n)
{
    switch (n.kind) {
    case Node::Kind::Byte:
    case Node::Kind::Set:
        return false;
    case Node::Kind::Concat:
        return std::all_of(n.children.begin(), n.children.end(), can_be_empty);
    case Node::Kind::Alternation:
        return std::any_of(n.children.begin(), n.children.end(), can_be_empty);
    case Node::Kind::Repeat:
        return n.min == 0 || can_be_empty(n.children.front());
    case Node::Kind::Capture:
        return can_be_empty(n.children.front());
    default:
        return true;
    }
}

// Once the program reaches max_program_size, emit stops appending and sets too_large; patch_x and
// patch_y ignore indices past the end, so the remaining compilation unwinds without writing to
// instructions that were never added.
struct Program::Emitter {
    Program& program;
    bool too_large { false };

    uint32_t here() const { return static_cast<uint32_t>(program.m_insts.size()); }

    uint32_t emit(Op op, uint32_t x = 0, uint32_t y = 0, uint8_t byte = 0)
    {
        if (program.m_insts.size() >= max_program_size) {
            too_large = true;
            return here();
        }
        program.m_insts.push_back(Inst { op, byte, x, y });
        return here() - 1;
    }

    void patch_x(uint32_t at, uint32_t target)
    {
        if (at < program.m_insts.size())
            program.m_insts[at].x = target;
    }
    void patch_y(uint32_t at, uint32_t target)
    {
        if (at < program.m_insts.size())
            program.m_insts[at].y = target;
    }

    // Each Set node adds its own entry to m_sets, even when an equal set is already stored.
    void node(const Node& n)
    {
        if (too_large)
            return;
        switch (n.kind) {
        case Node::Kind::Empty:
            return;
        case Node::Kind::Byte:
            emit(Op::Byte, 0, 0, n.byte);
            return;
        case Node::Kind::Set:
            program.m_sets.push_back(n.set);
            emit(Op::Set, static_cast<uint32_t>(program.m_sets.size() - 1));
            return;
        case Node::Kind::Concat:
            for (const auto& child : n.children)
                node(child);
            return;
        // For A|B|C the layout is: split(A, next); A; jump end; split(B, C); B; jump end; C. Each
        // split's x leads to the earlier alternative, so that alternative has higher priority.
        case Node::Kind::Alternation: {
            std::vector<uint32_t> jumps;
            for (size_t i = 0; i + 1 < n.children.size(); ++i) {
                uint32_t split = emit(Op::Split);
                patch_x(split, here());
                node(n.children[i]);
                jumps.push_back(emit(Op::Jump));
                patch_y(split, here());
            }
            node(n.children.back());
            for (uint32_t j : jumps)
                patch_x(j, here());
            return;
        }
        case Node::Kind::Repeat:
            repeat(n);
            return;
        case Node::Kind::Capture:
            // Capture k records its start in slot 2k and its end in slot 2k+1.
            emit(Op::Save, 2 * n.capture);
            node(n.children.front());
            emit(Op::Save, 2 * n.capture + 1);
            return;
        case Node::Kind::InputStart:
            emit(Op::InputStart);
            return;
        case Node::Kind::InputEnd:
            emit(Op::InputEnd);
            return;
        case Node::Kind::WordBoundary:
            emit(Op::WordBoundary);
            return;
        case Node::Kind::NotWordBoundary:
            emit(Op::NotWordBoundary);
            return;
        }
    }

    // A split whose preferred branch is the loop body when greedy and the
    // way out when lazy.
    void prefer(uint32_t split, uint32_t body, uint32_t out, bool greedy)
    {
        patch_x(split, greedy ? body : out);
        patch_y(split, greedy ? out : body);
    }

    // One optional turn of a loop. A turn that matches nothing is refused,
    // as the ECMAScript engine refuses it, when the body can match nothing:
    // the position at its start goes into a mark slot that is checked after.
    void optional_turn(const Node& child, bool nullable)
    {
        // Mark slots are numbered after the capture slots; each nullable turn gets a fresh one.
        // Save records the position where the turn starts, and Progress later drops the thread if
        // the position has not moved.
        uint32_t mark = 0;
        if (nullable) {
            mark = program.m_slot_count++;
            emit(Op::Save, mark);
        }
        node(child);
        if (nullable)
            emit(Op::Progress, mark);
    }

    // Emits min mandatory copies of the body, then either one loop (max unbounded) or max - min
    // optional turns. For a{1,3}: a; split; a; split; a; end, where each split's way out leads
    // straight to the end, because once one optional turn is skipped the later turns are skipped
    // too.
    void repeat(const Node& n)
    {
        const Node& child = n.children.front();
        bool nullable = can_be_empty(child);
        // The too_large check ends the count early, so a large min such as {1000} does not keep
        // iterating after the size limit is reached.
        for (uint32_t i = 0; i < n.min && !too_large; ++i)
            node(child);
        if (n.max == unbounded) {
            // Layout: loop: split(body, out); body; jump loop; out. The split's targets are
            // patched only after the body is emitted, once out is known.
            uint32_t loop = emit(Op::Split);
            uint32_t body = here();
            optional_turn(child, nullable);
            emit(Op::Jump, loop);
            prefer(loop, body, here(), n.greedy);
            return;
        }
        std::vector<uint32_t> splits;
        for (uint32_t i = n.min; i < n.max && !too_large; ++i) {
            uint32_t split = emit(Op::Split);
            splits.push_back(split);
            patch_x(split, here());
            optional_turn(child, nullable);
        }
        for (uint32_t split : splits)
            prefer(split, split + 1, here(), n.greedy);
    }
};

// Captures take slots 0 to 2*capture_count - 1; the Emitter grows m_slot_count beyond these for
// progress marks. Match is appended last, and it is dropped too when the limit has already been
// reached.
Result<Program, PatternError> Program::compile(const Node& root, uint32_t capture_count)
{
    Program program;
    program.m_capture_slot_count = 2 * capture_count;
    program.m_slot_count = program.m_capture_slot_count;
    Emitter emitter { program };
    emitter.node(root);
    emitter.emit(Op::Match);
    if (emitter.too_large)
        return unexpected(PatternError { "pattern too large to compile" });
    return program;
}

namespace {

// Thread t's slots sit at slots[t * slot_count] up to slots[(t + 1) * slot_count - 1].
struct ThreadList {
    std::vector<uint32_t> pcs;
    std::vector<int64_t> slots; // slot_count per thread, in pcs order
};

bool is_word_byte(uint8_t c)
{
    return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

// The slots vector is scratch space shared by all threads: before each closure walk it holds the
// slots of the thread being advanced, and restore entries undo each Save so that sibling branches
// see the values from before it.
bool Program::full_match(std::string_view input, std::vector<int64_t>* result_slots) const
{
    const size_t slot_count = m_slot_count;
    const size_t n = input.size();
    ThreadList current;
    ThreadList next;
    // Instead of clearing seen at each step, generation is bumped, and only entries equal to the
    // current generation count as visited. Starting at 1 means the initial zeros never count.
    std::vector<uint64_t> seen(m_insts.size(), 0);
    uint64_t generation = 0;
    std::vector<int64_t> slots(slot_count, -1);

    // Entries of the closure walk: an instruction to visit, or a slot to put
    // back once the branch that set it has been explored.
    struct Work {
        bool restore;
        uint32_t index;
        int64_t value;
    };
    std::vector<Work> stack;
    // Each instruction is visited once per step and pushes at most three
    // entries, so these never grow inside the loop.
    stack.reserve(3 * m_insts.size() + 1);
    for (ThreadList* list : { &current, &next }) {
        list->pcs.reserve(m_insts.size());
        list->slots.reserve(m_insts.size() * slot_count);
    }

    // Positions at or past the end count as non-word, so the end of input acts like a non-word
    // byte.
    auto at_word = [&](size_t pos) { return pos < n && is_word_byte(static_cast<uint8_t>(input[pos])); };

    // Follows every non-consuming instruction from pc at pos, in priority
    // order, and queues the consuming ones (and Match) with their captures.
    auto add = [&](ThreadList& list, uint32_t pc0, size_t pos) {
        stack.push_back(Work { false, pc0, 0 });
        while (!stack.empty()) {
            Work w = stack.back();
            stack.pop_back();
            if (w.restore) {
                slots[w.index] = w.value;
                continue;
            }
            uint32_t pc = w.index;
            if (seen[pc] == generation)
                continue;
            seen[pc] = generation;
            const Inst& inst = m_insts[pc];
            switch (inst.op) {
            case Op::Jump:
                stack.push_back(Work { false, inst.x, 0 });
                break;
            case Op::Split:
                stack.push_back(Work { false, inst.y, 0 });
                stack.push_back(Work { false, inst.x, 0 });
                break;
            case Op::Save:
                // The restore entry is pushed below the continuation, so it pops only after the
                // whole subtree that follows the Save has been explored.
                stack.push_back(Work { true, inst.x, slots[inst.x] });
                slots[inst.x] = static_cast<int64_t>(pos);
                stack.push_back(Work { false, pc + 1, 0 });
                break;
            case Op::Progress:
                // The mark still equals pos when this turn of the loop consumed nothing; that
                // thread dies here.
                if (slots[inst.x] != static_cast<int64_t>(pos))
                    stack.push_back(Work { false, pc + 1, 0 });
                break;
            case Op::InputStart:
                if (pos == 0)
                    stack.push_back(Work { false, pc + 1, 0 });
                break;
            case Op::InputEnd:
                if (pos == n)
                    stack.push_back(Work { false, pc + 1, 0 });
                break;
            case Op::WordBoundary:
            case Op::NotWordBoundary: {
                // A boundary exists when the bytes on either side differ in being word bytes;
                // before position 0 counts as non-word. For "a-" at pos 1, 'a' is a word byte and
                // '-' is not, so this is a boundary.
                bool boundary = (pos > 0 && at_word(pos - 1)) != at_word(pos);
                if (boundary == (inst.op == Op::WordBoundary))
                    stack.push_back(Work { false, pc + 1, 0 });
                break;
            }
            case Op::Byte:
            case Op::Set:
            case Op::Match:
                // Consuming instructions and Match are queued together with a copy of the scratch
                // slots as they stand at this point of the walk.
                list.pcs.push_back(pc);
                list.slots.insert(list.slots.end(), slots.begin(), slots.end());
                break;
            }
        }
    };

    ++generation;
    add(current, 0, 0);
    for (size_t pos = 0;; ++pos) {
        next.pcs.clear();
        next.slots.clear();
        ++generation;
        // Threads are handled in priority order, and each one adds its successors to next in that
        // order, so next keeps the order too.
        for (size_t t = 0; t < current.pcs.size(); ++t) {
            const Inst& inst = m_insts[current.pcs[t]];
            const int64_t* thread_slots = current.slots.data() + t * slot_count;
            // A Match reached before the end is skipped, but the thread continues only if it has
            // consuming successors, which Match has not. At the end, returning on the first Match
            // discards all lower-priority threads, and only the capture slots are copied out, not
            // the marks.
            if (inst.op == Op::Match) {
                if (pos != n)
                    continue;
                // The first thread to finish has the highest priority.
                if (result_slots)
                    result_slots->assign(thread_slots, thread_slots + m_capture_slot_count);
                return true;
            }
            if (pos == n)
                continue;
            auto c = static_cast<uint8_t>(input[pos]);
            bool step = inst.op == Op::Byte ? c == inst.byte : m_sets[inst.x].contains(c);
            if (!step)
                continue;
            // The thread's slots are loaded into the scratch vector because add reads and changes
            // slots through Save.
            std::copy(thread_slots, thread_slots + slot_count, slots.begin());
            add(next, current.pcs[t] + 1, pos + 1);
        }
        // Reaching the end without a Match, or having no live thread left, means the whole input
        // cannot match.
        if (pos == n || next.pcs.empty())
            return false;
        std::swap(current, next);
    }
}

} // namespace tamsy::url::pattern_detail
