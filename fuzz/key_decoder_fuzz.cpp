// SPDX-License-Identifier: MIT
// The terminal key decoder against arbitrary bytes:
// 1. Chunking does not matter. The bytes fed all at once, one at a time and
//    in chunks whose sizes the input picks give the same events, the same
//    held state, and the same events again once the terminal falls silent
//    (expire). A read boundary can fall anywhere in a real terminal's output.
// 2. No ordinary character is lost. With every ESC byte taken out, each
//    printable ASCII byte comes out as a key with exactly that character, in
//    order; each control byte and each valid UTF-8 character as one key; an
//    invalid byte as nothing; every key-down is followed by its key-up.
//    The UTF-8 rules are restated here, not taken from the decoder.
//
// Input layout: byte 0 seeds the chunk sizes (1 to 16 bytes each), byte 1
// picks the erase byte (0x7F or 0x08), the rest is what the terminal sent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fault.h"
#include "platform/posix/pure/key_decoder.h"

namespace {

using platform::ConsoleEvent;
using platform::posix::KeyDecoder;

bool same(const ConsoleEvent& a, const ConsoleEvent& b) {
    return a.type == b.type && a.key_down == b.key_down && a.repeat_count == b.repeat_count &&
           a.virtual_key == b.virtual_key && a.scan_code == b.scan_code &&
           a.character == b.character && a.control_keys == b.control_keys;
}

constexpr fuzz::Fault fault{"key decoder", "at "};

void expect_same(const std::vector<ConsoleEvent>& a, const std::vector<ConsoleEvent>& b,
                 const char* what) {
    if (a.size() != b.size()) fault(what, a.size() < b.size() ? a.size() : b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) fault(what, i);
    }
}

struct Decoded {
    std::vector<ConsoleEvent> events;
    bool holding = false;
    bool escape_pending = false;
    std::vector<ConsoleEvent> after_silence;
};

// Feeds `bytes` in pieces whose sizes come from `next_size`.
template <typename NextSize>
Decoded decode(const std::vector<std::uint8_t>& bytes, std::uint8_t erase, NextSize next_size) {
    KeyDecoder decoder(erase);
    Decoded d;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t n = next_size();
        if (n > bytes.size() - at) n = bytes.size() - at;
        decoder.feed(bytes.data() + at, n, &d.events);
        at += n;
    }
    d.holding = decoder.holding();
    d.escape_pending = decoder.escape_pending();
    d.after_silence = d.events;
    decoder.expire(&d.after_silence);
    return d;
}

void check_chunking(const std::vector<std::uint8_t>& bytes, std::uint8_t erase,
                    std::uint32_t seed) {
    Decoded whole = decode(bytes, erase, [&] { return bytes.size() + 1; });
    Decoded single = decode(bytes, erase, [] { return std::size_t{1}; });
    std::uint32_t state = seed * 2654435761u + 1;
    Decoded chunked = decode(bytes, erase, [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return std::size_t{1 + state % 16};
    });
    for (const Decoded* other : {&single, &chunked}) {
        expect_same(whole.events, other->events, "events depend on how the bytes were split");
        if (whole.holding != other->holding) fault("held state depends on the split", 0);
        if (whole.escape_pending != other->escape_pending)
            fault("pending Escape depends on the split", 0);
        expect_same(whole.after_silence, other->after_silence,
                    "events after silence depend on the split");
    }
}

// The length of the valid UTF-8 character at `p` (2 to 4), 0 when `p[0]`
// starts none, or -1 when the bytes end inside a character still valid so far.
int utf8_length(const std::uint8_t* p, std::size_t n) {
    int length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || p[0] >= 0xF8) return 0;
    bool complete = true;
    for (int k = 1; k < length; ++k) {
        if (static_cast<std::size_t>(k) >= n) {
            complete = false;
            break;
        }
        if ((p[k] & 0xC0) != 0x80) return 0;
    }
    // Decode, the missing bytes taken as the lowest and the highest
    // continuation, and reject what can only be an overlong form, a
    // surrogate or a value past U+10FFFF.
    std::uint32_t low = p[0] & (0x7F >> length);
    std::uint32_t high = low;
    for (int k = 1; k < length; ++k) {
        bool have = static_cast<std::size_t>(k) < n;
        low = (low << 6) | (have ? p[k] & 0x3F : 0x00);
        high = (high << 6) | (have ? p[k] & 0x3F : 0x3F);
    }
    static const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (high < least[length] || low > 0x10FFFF || (low >= 0xD800 && high <= 0xDFFF)) return 0;
    if (!complete) return -1;
    return length;
}

void check_no_character_lost(const std::vector<std::uint8_t>& raw, std::uint8_t erase) {
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t b : raw) {
        if (b != 0x1B) bytes.push_back(b);
    }
    KeyDecoder decoder(erase);
    std::vector<ConsoleEvent> events;
    decoder.feed(bytes.data(), bytes.size(), &events);

    // -1: any character (a control byte or UTF-8); else the exact byte.
    std::vector<int> expected;
    bool cut_short = false;
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint8_t b = bytes[i];
        if (b < 0x80) {
            expected.push_back(b >= 0x20 && b < 0x7F ? b : -1);
            ++i;
            continue;
        }
        int length = utf8_length(bytes.data() + i, bytes.size() - i);
        if (length < 0) {
            cut_short = true;
            break;
        }
        if (length == 0) {
            ++i;  // not a character: dropped
            continue;
        }
        expected.push_back(-1);
        i += static_cast<std::size_t>(length);
    }

    if (events.size() != 2 * expected.size()) fault("a key was lost or invented", events.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const ConsoleEvent& down = events[2 * k];
        const ConsoleEvent& up = events[2 * k + 1];
        if (down.type != platform::key_event || !down.key_down || up.key_down ||
            up.character != down.character || up.scan_code != down.scan_code)
            fault("a key-down without its key-up", k);
        if (expected[k] >= 0 && down.character != expected[k])
            fault("a printable character changed", k);
    }
    if (decoder.holding() != cut_short) fault("held bytes do not match a cut-off character", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t seed = data[0];
    const std::uint8_t erase = (data[1] & 1) ? 0x08 : 0x7F;
    std::vector<std::uint8_t> bytes(data + 2, data + size);
    check_chunking(bytes, erase, seed);
    check_no_character_lost(bytes, erase);
    return 0;
}
