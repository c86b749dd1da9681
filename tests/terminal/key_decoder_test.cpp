// SPDX-License-Identifier: MIT
// The terminal key decoder from tables of bytes: every sequence fed whole and
// fed one byte at a time must give the same keys.
#include "platform/posix/pure/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/pure/key_identities.h"

namespace platform::posix {
// Checks KeyDecoder by feeding it byte strings and reading back console events. A table of
// sequences is run once fed whole and once byte by byte, and both runs must give the same key
// presses, each followed by its release. presses turns events into Key values and checks the
// pairing. decode feeds bytes in pieces, calls expire to stand for a silent terminal and expects
// nothing held. Further tests cover the erase byte, verbatim records, kitty releases, partial
// input, start-up replies and randomly split streams. This printer sits in the decoder's namespace
// so gtest finds it for a mismatched Key, printing flags in hex and switching back to decimal.
std::ostream& operator<<(std::ostream& out, const Key& k) {
    return out << "{vk=" << k.virtual_key << " scan=" << k.scan_code << " ch=" << int(k.character)
               << " flags=0x" << std::hex << k.flags << std::dec << "}";
}
}  // namespace platform::posix

namespace {

using platform::ConsoleEvent;
using platform::posix::Key;
using platform::posix::KeyDecoder;
using platform::posix::with_flags;
namespace keys = platform::posix::keys;

// One-letter flag names keep the table rows short, and the rows combine them with |.
constexpr std::uint32_t S = platform::shift_pressed;
constexpr std::uint32_t C = platform::left_ctrl_pressed;
constexpr std::uint32_t A = platform::left_alt_pressed;
constexpr std::uint32_t E = platform::enhanced_key;

// One table row: a test name, the bytes the terminal sends and the presses expected from them.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;  // key presses, each to be followed by its release
};

// Lets gtest show a failing case by its name.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// The key presses in `events`; checks that each press is followed at once by
// the release of the same key.
std::vector<Key> presses(const std::vector<ConsoleEvent>& events) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ConsoleEvent& e = events[i];
        EXPECT_EQ(e.type, platform::key_event);
        EXPECT_TRUE(e.key_down) << "event " << i << " is a release without a press";
        // A press as the last event has no release to check, which is reported once and ends the
        // scan.
        if (i + 1 >= events.size()) {
            ADD_FAILURE() << "press without release at the end";
            break;
        }
        // Takes the event after a press as its release and steps past it, so a missing release
        // fails rather than shifting the whole list.
        const ConsoleEvent& up = events[++i];
        EXPECT_FALSE(up.key_down);
        EXPECT_EQ(up.virtual_key, e.virtual_key);
        EXPECT_EQ(up.character, e.character);
        EXPECT_EQ(up.repeat_count, 1);
        // The Key is built from the press alone; the release was only checked against it.
        keys.push_back(Key{e.virtual_key, e.scan_code, e.character, e.control_keys});
    }
    return keys;
}

// Feeds `bytes` in pieces of `piece` bytes; the terminal then stays silent.
std::vector<ConsoleEvent> decode(const std::string& bytes, std::size_t piece,
                                 std::uint8_t erase = 0x7F) {
    // The erase byte tells the decoder which of DEL and 0x08 is Backspace, and DEL is the default.
    KeyDecoder decoder(erase);
    std::vector<ConsoleEvent> events;
    // With piece 3 and 7 bytes the feeds are 3, 3 and 1 bytes, and the min keeps the last piece
    // inside the string.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::size_t n = std::min(piece, bytes.size() - at);
        decoder.feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n, &events);
    }
    // expire decides an ESC still held at the end, as the caller's wait would. Anything held after
    // that fails the check below.
    decoder.expire(&events);
    EXPECT_FALSE(decoder.holding()) << "bytes left undecided";
    return events;
}

class Decoder : public ::testing::TestWithParam<Case> {};

TEST_P(Decoder, WholeAndByteByByte) {
    const Case& c = GetParam();
    // A piece one longer than the bytes makes decode feed them all in one call.
    EXPECT_EQ(presses(decode(c.bytes, c.bytes.size() + 1)), c.keys) << "fed whole";
    // One byte at a time splits a sequence at every point, so each prefix must be held until the
    // rest arrives.
    EXPECT_EQ(presses(decode(c.bytes, 1)), c.keys) << "fed one byte at a time";
}

// Keys that the rows name come from the decoder's key identities; the rest
// are spelt out.
const Key x_key{'X', 0x2D, 'x', 0};

// clang-format off
const Case sequences[] = {
    // CSI and SS3 cursor keys, xterm modifiers
    {"CsiUp", "\x1b[A", {keys::up}},
    {"CsiDown", "\x1b[B", {keys::down}},
    {"CsiRight", "\x1b[C", {keys::right}},
    {"CsiLeft", "\x1b[D", {keys::left}},
    {"Ss3UpIsEnhancedToo", "\x1bOA", {keys::up}},
    {"Ss3Left", "\x1bOD", {keys::left}},
    {"ShiftDown", "\x1b[1;2B", {with_flags(keys::down, S)}},
    {"AltRight", "\x1b[1;3C", {with_flags(keys::right, A)}},
    {"CtrlUp", "\x1b[1;5A", {with_flags(keys::up, C)}},
    {"ShiftAltCtrlLeft", "\x1b[1;8D", {with_flags(keys::left, S | A | C)}},
    {"MetaIgnored", "\x1b[1;9A", {keys::up}},
    {"MetaShift", "\x1b[1;10A", {with_flags(keys::up, S)}},
    {"CsiHome", "\x1b[H", {keys::home}},
    {"CsiEnd", "\x1b[F", {keys::end}},
    {"Ss3Home", "\x1bOH", {keys::home}},
    {"Ss3End", "\x1bOF", {keys::end}},
    {"CtrlEnd", "\x1b[1;5F", {with_flags(keys::end, C)}},
    // CSI n ~ and its dialects
    {"TildeHome1", "\x1b[1~", {keys::home}},
    {"TildeHome7", "\x1b[7~", {keys::home}},
    {"TildeEnd4", "\x1b[4~", {keys::end}},
    {"TildeEnd8", "\x1b[8~", {keys::end}},
    {"Insert", "\x1b[2~", {keys::insert}},
    {"Delete", "\x1b[3~", {keys::del}},
    {"PageUp", "\x1b[5~", {keys::page_up}},
    {"PageDown", "\x1b[6~", {keys::page_down}},
    {"CtrlPageUp", "\x1b[5;5~", {with_flags(keys::page_up, C)}},
    {"ExtraParametersDropModifier", "\x1b[2;3;5;6~", {keys::insert}},
    {"RxvtShiftInsert", "\x1b[2$", {with_flags(keys::insert, S)}},
    {"RxvtCtrlPageUp", "\x1b[5^", {with_flags(keys::page_up, C)}},
    {"RxvtCtrlShiftDelete", "\x1b[3@", {with_flags(keys::del, C | S)}},
    {"RxvtShiftUp", "\x1b[a", {with_flags(keys::up, S)}},
    {"RxvtCtrlLeft", "\x1bOd", {with_flags(keys::left, C)}},
    // function keys
    {"Ss3F1", "\x1bOP", {keys::function(1)}},
    {"Ss3F4", "\x1bOS", {keys::function(4)}},
    {"CsiF1", "\x1b[P", {keys::function(1)}},
    {"ShiftF1", "\x1b[1;2P", {with_flags(keys::function(1), S)}},
    {"CtrlF3", "\x1b[1;5R", {with_flags(keys::function(3), C)}},
    {"OldXtermCtrlF1", "\x1bO5P", {with_flags(keys::function(1), C)}},
    {"PuttyF1", "\x1b[11~", {keys::function(1)}},
    {"PuttyF4", "\x1b[14~", {keys::function(4)}},
    {"LinuxF1", "\x1b[[A", {keys::function(1)}},
    {"LinuxF5", "\x1b[[E", {keys::function(5)}},
    {"F5", "\x1b[15~", {keys::function(5)}},
    {"F6", "\x1b[17~", {keys::function(6)}},
    {"F10", "\x1b[21~", {keys::function(10)}},
    {"F11", "\x1b[23~", {keys::function(11)}},
    {"F12", "\x1b[24~", {keys::function(12)}},
    {"CtrlF12", "\x1b[24;5~", {with_flags(keys::function(12), C)}},
    {"AltF10", "\x1b[21;3~", {with_flags(keys::function(10), A)}},
    // other keys
    {"ShiftTab", "\x1b[Z", {{0x09, 0x0F, 9, S}}},
    {"Keypad5Csi", "\x1b[E", {keys::keypad_clear}},
    {"Keypad5Putty", "\x1b[G", {keys::keypad_clear}},
    {"Keypad5Ss3", "\x1bOE", {keys::keypad_clear}},
    {"KeypadEnter", "\x1bOM", {{0x0D, 0x1C, 13, E}}},
    {"KeypadDivide", "\x1bOo", {{0x6F, 0x35, '/', E}}},
    {"KeypadMultiply", "\x1bOj", {{0x6A, 0x37, '*', 0}}},
    {"KeypadAdd", "\x1bOk", {{0x6B, 0x4E, '+', 0}}},
    {"KeypadSubtract", "\x1bOm", {{0x6D, 0x4A, '-', 0}}},
    {"KeypadDecimal", "\x1bOn", {{0x6E, 0x53, '.', 0}}},
    {"Keypad0", "\x1bOp", {{0x60, 0x52, '0', 0}}},
    {"Keypad9", "\x1bOy", {{0x69, 0x49, '9', 0}}},
    // kitty keyboard protocol and xterm modifyOtherKeys
    {"KittyEscape", "\x1b[27u", {keys::escape}},
    {"KittyCtrlA", "\x1b[97;5u", {{'A', 0x1E, 1, C}}},
    {"KittyCtrlC", "\x1b[99;5u", {{'C', 0x2E, 3, C}}},
    {"KittyCtrlLeftBracketIsEscapeChar", "\x1b[91;5u", {{0xDB, 0x1A, 27, C}}},
    {"KittyShiftAltA", "\x1b[97;4u", {{'A', 0x1E, 'A', S | A}}},
    {"KittyAltEscape", "\x1b[27;3u", {with_flags(keys::escape, A)}},
    {"KittyKeypadUpNotEnhanced", "\x1b[57419u", {{0x26, 0x48, 0, 0}}},
    {"KittyKeypadEnter", "\x1b[57414u", {{0x0D, 0x1C, 13, E}}},
    {"KittyKeypad7", "\x1b[57406u", {{0x67, 0x47, '7', 0}}},
    {"KittyCtrlUpArrow", "\x1b[1;5A", {with_flags(keys::up, C)}},
    {"KittyEnterWithText", "\x1b[13;1;13u", {{0x0D, 0x1C, 13, 0}}},
    {"ModifyOtherKeysCtrlA", "\x1b[27;5;97~", {{'A', 0x1E, 1, C}}},
    // ESC-prefixed Alt
    {"AltX", "\x1bx", {with_flags(x_key, A)}},
    {"AltShiftX", "\x1bX", {{'X', 0x2D, 'X', S | A}}},
    {"AltEscape", "\x1b\x1b", {with_flags(keys::escape, A)}},
    {"AltBackspace", "\x1b\x7f", {{0x08, 0x0E, 8, A}}},
    {"CtrlAltA", "\x1b\x01", {{'A', 0x1E, 1, C | A}}},
    {"AltLeftBracketAlone", "\x1b[", {{0xDB, 0x1A, '[', A}}},
    {"AltShiftOAlone", "\x1bO", {{'O', 0x18, 'O', S | A}}},
    {"AltShiftOThenLetter", "\x1bOz", {{'O', 0x18, 'O', S | A}, {'Z', 0x2C, 'z', 0}}},
    {"AltRightBracketNotOsc", "\x1b]a", {{0xDD, 0x1B, ']', A}, {'A', 0x1E, 'a', 0}}},
    {"AltShiftPNotDcs", "\x1bPa", {{'P', 0x19, 'P', S | A}, {'A', 0x1E, 'a', 0}}},
    {"AltSlashNotIntermediate", "\x1b/a", {{0xBF, 0x35, '/', A}, {'A', 0x1E, 'a', 0}}},
    {"RxvtAltUp", "\x1b\x1b[A", {with_flags(keys::up, A)}},
    {"PuttyAltF1", "\x1b\x1b[11~", {with_flags(keys::function(1), A)}},
    {"AltEscapeThenBracket", "\x1b\x1b[", {with_flags(keys::escape, A), {0xDB, 0x1A, '[', 0}}},
    {"CtrlAltZNotCancel", "\x1b\x1a", {{'Z', 0x2C, 26, C | A}}},
    // C0 controls
    {"LoneEscape", "\x1b", {keys::escape}},
    {"CtrlTwoNul", std::string("\0", 1), {{'2', 0x03, 0, C}}},
    {"CtrlA", "\x01", {{'A', 0x1E, 1, C}}},
    {"CtrlC", "\x03", {{'C', 0x2E, 3, C}}},
    {"CtrlZ", "\x1a", {{'Z', 0x2C, 26, C}}},
    {"Tab", "\t", {{0x09, 0x0F, 9, 0}}},
    {"Enter", "\r", {{0x0D, 0x1C, 13, 0}}},
    {"LineFeedIsCtrlEnter", "\n", {{0x0D, 0x1C, 10, C}}},
    {"CtrlBackslash", "\x1c", {{0xDC, 0x2B, 28, C}}},
    {"CtrlRightBracket", "\x1d", {{0xDD, 0x1B, 29, C}}},
    {"CtrlSix", "\x1e", {{'6', 0x07, 30, C}}},
    {"CtrlMinus", "\x1f", {{0xBD, 0x0C, 31, C}}},
    {"Backspace", "\x7f", {{0x08, 0x0E, 8, 0}}},
    {"CtrlBackspace", "\x08", {{0x08, 0x0E, 0x7F, C}}},
    // printable ASCII on the US layout
    {"LetterA", "a", {{'A', 0x1E, 'a', 0}}},
    {"CapitalA", "A", {{'A', 0x1E, 'A', S}}},
    {"DigitOne", "1", {{'1', 0x02, '1', 0}}},
    {"Bang", "!", {{'1', 0x02, '!', S}}},
    {"Space", " ", {{0x20, 0x39, ' ', 0}}},
    {"Tilde", "~", {{0xC0, 0x29, '~', S}}},
    {"RightBracket", "]", {{0xDD, 0x1B, ']', 0}}},
    {"Text", "a\x1b[Ab", {{'A', 0x1E, 'a', 0}, keys::up, {'B', 0x30, 'b', 0}}},
    // UTF-8 to code page 437
    {"EAcute", "\xc3\xa9", {{0, 0, 0x82, 0}}},
    {"AlphaIsE0", "\xce\xb1", {{0, 0, 0xE0, 0}}},
    {"EuroUnmappable", "\xe2\x82\xac", {{0xBF, 0x35, '?', S}}},
    {"FourByteUnmappable", "\xf0\x9f\x98\x80", {{0xBF, 0x35, '?', S}}},
    {"AltEAcute", "\x1b\xc3\xa9", {{0, 0, 0x82, A}}},
    {"InvalidByteDropped", "\xff" "a", {{'A', 0x1E, 'a', 0}}},
    {"TruncatedCharacterDropped", "\xc3" "a", {{'A', 0x1E, 'a', 0}}},
    {"OverlongDropped", "\xc0\xaf" "a", {{'A', 0x1E, 'a', 0}}},
    {"SurrogateDropped", "\xed\xa0\x80" "a", {{'A', 0x1E, 'a', 0}}},
    // complete sequences that are no key: dropped whole, nothing typed
    {"PasteStart", "\x1b[200~x", {x_key}},
    {"PasteEnd", "\x1b[201~x", {x_key}},
    {"DeviceAttributesReply", "\x1b[?62;22c" "x", {x_key}},
    {"SecondaryAttributesReply", "\x1b[>1;10;0c" "x", {x_key}},
    {"KittyFlagsReply", "\x1b[?1u" "x", {x_key}},
    {"CursorPositionReport", "\x1b[24;80R" "x", {x_key}},
    {"UnknownTilde", "\x1b[99~x", {x_key}},
    {"MalformedCursorKey", "\x1b[5D" "x", {x_key}},
    {"Intermediate", "\x1b[1 q" "x", {x_key}},
    {"FocusIn", "\x1b[I" "x", {x_key}},
    {"UnknownSs3WithModifier", "\x1bO5z" "x", {x_key}},
    {"UnknownLinuxConsole", "\x1b[[Zx", {x_key}},
    {"KittyModifierKeyAlone", "\x1b[57441;2u" "x", {x_key}},
    {"SequenceCutByEscape", "\x1b[1;\x1b[A", {keys::up}},
    {"SequenceCutByControl", "\x1b[1;\r", {{0x0D, 0x1C, 13, 0}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, Decoder, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // Each instance is named after its row.
                             return std::string(param.param.name);
                         });

TEST(DecoderErase, TheTerminalsEraseByteIsBackspace) {
    // A terminal whose erase character is ^H: 0x08 is Backspace, DEL is
    // what it sends for Ctrl+Backspace.
    EXPECT_EQ(presses(decode("\x08", 1, 0x08)), (std::vector<Key>{{0x08, 0x0E, 8, 0}}));
    // With erase 0x08 the two bytes swap roles: 0x08 is Backspace with character 8, and DEL is
    // Ctrl+Backspace with character 0x7F. This is the reverse of the default rows Backspace and
    // CtrlBackspace.
    EXPECT_EQ(presses(decode("\x7f", 1, 0x08)), (std::vector<Key>{{0x08, 0x0E, 0x7F, C}}));
}

TEST(DecoderRecords, Win32InputModeRecordsAreTakenVerbatim) {
    KeyDecoder decoder;
    std::vector<ConsoleEvent> events;
    // Three records, each ending in _. The first two differ only in their fourth field, and the
    // test expects a press and then a release of the same key. The third record has four fields
    // and no repeat count.
    std::string bytes = "\x1b[38;72;0;1;256;1_\x1b[38;72;0;0;256;1_\x1b[65;30;97;1_";
    // No expire is called, since each record is complete on its final byte.
    for (char b : bytes) decoder.feed(reinterpret_cast<const std::uint8_t*>(&b), 1, &events);
    // Exactly one event per record; no release is added after a press.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].key_down);
    EXPECT_EQ(events[0].virtual_key, 38);
    EXPECT_EQ(events[0].scan_code, 72);
    EXPECT_EQ(events[0].control_keys, platform::enhanced_key);
    EXPECT_FALSE(events[1].key_down);
    EXPECT_TRUE(events[2].key_down);
    EXPECT_EQ(events[2].character, 'a');
    EXPECT_EQ(events[2].control_keys, 0u);
    EXPECT_EQ(events[2].repeat_count, 1);  // omitted repeat count defaults to 1
}

TEST(DecoderRecords, KittyReleaseGivesOnlyTheRelease) {
    // The :3 after the modifier marks a release, so the decoder emits only that event, with no
    // press before it.
    std::vector<ConsoleEvent> events = decode("\x1b[1;5:3A", 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].key_down);
    EXPECT_EQ(events[0].virtual_key, 0x26);
    // The release still carries the enhanced and Ctrl flags.
    EXPECT_EQ(events[0].control_keys, E | C);
}

TEST(DecoderEscape, OnlySilenceDecidesAnEscapeThatMayStartASequence) {
    // Each of these is held back: only the caller's wait can tell whether
    // more is coming.
    for (std::string held : {"\x1b", "\x1b[", "\x1bO", "\x1b\x1b", "\x1b\x1b[", "\x1b\x1bO"}) {
        // A fresh decoder for each string, so nothing carries over between them.
        KeyDecoder decoder;
        std::vector<ConsoleEvent> events;
        decoder.feed(reinterpret_cast<const std::uint8_t*>(held.data()), held.size(), &events);
        EXPECT_TRUE(events.empty()) << held.size();
        EXPECT_TRUE(decoder.escape_pending()) << held.size();
    }
    // A longer partial sequence, or half a character, waits for its end
    // however long it takes: expiring does not decide it.
    for (std::string partial : {"\x1b[1;5", "\x1b[2", "\xc3", "\x1b\xc3"}) {
        KeyDecoder decoder;
        std::vector<ConsoleEvent> events;
        decoder.feed(reinterpret_cast<const std::uint8_t*>(partial.data()), partial.size(),
                     &events);
        // Not a pending escape, so these do not ask the caller to start the wait.
        EXPECT_FALSE(decoder.escape_pending()) << partial;
        decoder.expire(&events);
        EXPECT_TRUE(events.empty()) << partial;
        EXPECT_TRUE(decoder.holding()) << partial;
    }
}

TEST(DecoderReplies, StartUpRepliesAreNoted) {
    KeyDecoder decoder;
    std::vector<ConsoleEvent> events;
    // A device attributes reply is noted but produces no key event.
    std::string da = "\x1b[?64;1;2c";
    decoder.feed(reinterpret_cast<const std::uint8_t*>(da.data()), da.size(), &events);
    EXPECT_TRUE(decoder.device_attributes_seen());
    EXPECT_FALSE(decoder.kitty_reply_seen());
    // A flags reply is noted separately, and neither reply adds anything to events.
    std::string kitty = "\x1b[?0u";
    decoder.feed(reinterpret_cast<const std::uint8_t*>(kitty.data()), kitty.size(), &events);
    EXPECT_TRUE(decoder.kitty_reply_seen());
    EXPECT_TRUE(events.empty());
}

}  // namespace

namespace {

// Random byte streams, rich in the bytes that sequences are made of, cut at
// random points: the keys must not depend on where the reads ended.
TEST(DecoderSplits, RandomStreamsGiveTheSameKeysWhereverTheReadsEnd) {
    // Mostly bytes that start, fill or end sequences, plus controls, so random strings often hold
    // whole and cut sequences.
    const std::string alphabet = "\x1b[O;:~u$^@0123456789ABCDHFPQRSZabcdjkmnopy?>< \x7f\x08\r\x03";
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        // A linear congruential step from a fixed seed, so every run sees the same 2000 streams;
        // each call returns 15 bits.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        // Each stream is 1 to 40 bytes long.
        std::size_t length = 1 + next() % 40;
        for (std::size_t i = 0; i < length; ++i) {
            std::uint32_t r = next();
            // About one byte in eight is a high byte from 0x80 to 0xFF, mixing in UTF-8 lead
            // bytes, continuation bytes and invalid bytes.
            bytes.push_back(r % 8 == 0 ? static_cast<char>(0x80 + r % 128)
                                       : alphabet[r % alphabet.size()]);
        }
        // One decoder gets the stream in a single feed, the other in pieces of 1 to 5 bytes.
        KeyDecoder whole, split;
        std::vector<ConsoleEvent> a, b;
        whole.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &a);
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t n = 1 + next() % 5;
            // The last piece is cut to the bytes that are left.
            if (n > bytes.size() - at) n = bytes.size() - at;
            split.feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n, &b);
            at += n;
        }
        // Both decoders are expired before comparing, so a trailing ESC is decided the same way in
        // each.
        whole.expire(&a);
        split.expire(&b);
        // The counts must match before events are compared one by one. Scan codes and repeat
        // counts are not compared.
        ASSERT_EQ(a.size(), b.size()) << "round " << round;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].key_down, b[i].key_down);
            EXPECT_EQ(a[i].virtual_key, b[i].virtual_key);
            EXPECT_EQ(a[i].character, b[i].character);
            EXPECT_EQ(a[i].control_keys, b[i].control_keys);
        }
    }
}

}  // namespace
