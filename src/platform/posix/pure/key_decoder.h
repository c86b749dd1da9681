// SPDX-License-Identifier: MIT
// The terminal key decoder: turns the bytes a terminal sends into console key
// events (virtual key, set-1 scan code of a US keyboard, character byte in the
// console code page, control-key flags). Pure and incremental: it never reads,
// never waits and never looks at a clock. Bytes that may begin a longer
// sequence are held until more arrive; the caller decides, after a short
// silence, what a held Escape means (expire()).
//
// Dialects understood (every other complete sequence is dropped whole):
//   C0 controls        Ctrl+letter, Tab, Enter, Ctrl+Enter (LF), Ctrl+2 (NUL),
//                      Ctrl+\ ] 6 -; Backspace is the terminal's erase byte
//                      (0x7F or 0x08), the other of the two is Ctrl+Backspace
//   ESC + key          that key with Left Alt (ESC ESC = Alt+Escape)
//   ESC + sequence     the sequence's key with Left Alt (rxvt, PuTTY)
//   CSI A-D H F        arrows, Home, End; CSI 1;m X with xterm modifiers
//   CSI P-S            F1-F4 (CSI 1;m P-S); CSI E, CSI G keypad 5
//   CSI n~             1/7 Home, 2 Insert, 3 Delete, 4/8 End, 5 PgUp, 6 PgDn,
//                      11-15 F1-F5, 17-21 F6-F10, 23 F11, 24 F12; CSI n;m~
//   CSI n$ ^ @         rxvt: the same keys with Shift, Ctrl, Ctrl+Shift
//   CSI a-d, SS3 a-d   rxvt Shift and Ctrl arrows
//   CSI [A-[E          Linux console F1-F5
//   CSI Z              Shift+Tab
//   SS3 A-D H F P-S E  arrows, Home, End, F1-F4, keypad 5 (also SS3 m X)
//   SS3 M j k m n o p-y  keypad Enter * + - . / 0-9 (application keypad)
//   CSI code;m:e u     kitty keyboard protocol, keypad keys included
//   CSI 27;m;code~     xterm modifyOtherKeys
//   CSI Vk;Sc;Uc;Kd;Cs;Rc _   win32-input-mode records, taken verbatim
//   CSI ? flags u      kitty protocol reply (noted, no key)
//   CSI ? ... c        primary device attributes reply (noted, no key)
//   UTF-8              decoded across reads; invalid bytes dropped; the
//                      character delivered as its code-page byte
// Modifier parameters follow xterm: m-1 has Shift 1, Alt 2, Ctrl 4; Meta and
// higher bits are ignored. Right-hand modifier flags are never invented.
//
// What each key is comes from key_identities.h; which bytes are which key is
// in the tables at the top of key_decoder.cpp. Another terminal's spelling of
// a key in one of the forms above is a row there and a row in the decoder's
// test table.
#ifndef GOCOMTEST_PLATFORM_POSIX_PURE_KEY_DECODER_H
#define GOCOMTEST_PLATFORM_POSIX_PURE_KEY_DECODER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::posix {

class KeyDecoder {
  public:
    // `erase_byte` is the terminal's erase character (VERASE): that byte is
    // Backspace. Usually 0x7F; some terminals send 0x08.
    explicit KeyDecoder(std::uint8_t erase_byte = 0x7F) : erase_byte_(erase_byte) {}

    // Decodes `size` more bytes. Every complete key is appended to `out` as
    // a key-down event followed by its key-up event (a win32-input-mode
    // record appends exactly the event it carries). Incomplete bytes are held
    // for the next call.
    void feed(const std::uint8_t* bytes, std::size_t size, std::vector<ConsoleEvent>* out);

    // True when the held bytes could be a key by themselves and only silence
    // can tell: a lone ESC, or ESC followed by "[", "O" or ESC.
    bool escape_pending() const;

    // The terminal stayed silent: decides the held escape bytes (ESC is the
    // Escape key, ESC x is Alt+x) and appends the keys to `out`. Does nothing
    // unless escape_pending().
    void expire(std::vector<ConsoleEvent>* out);

    // True while bytes are held back (any incomplete sequence or character).
    bool holding() const { return !held_.empty(); }

    // Replies the terminal sent to the layer's start-up queries.
    bool kitty_reply_seen() const { return kitty_reply_seen_; }
    bool device_attributes_seen() const { return device_attributes_seen_; }

  private:
    void decode_held(std::vector<ConsoleEvent>* out);

    std::uint8_t erase_byte_;
    std::string held_;
    bool kitty_reply_seen_ = false;
    bool device_attributes_seen_ = false;
};

}  // namespace platform::posix

#endif
