// SPDX-License-Identifier: MIT
// keyprobe: shows what the console layer makes of each key pressed at the
// terminal: the event fields, and the codes the keyboard poll (read_key)
// would return for it. Press q to quit.
//
//   keyprobe [--escape-wait MS]
//
// One line per event, for example:
//   key down vk=0x26 scan=72 char=0 flags=0x0100(enhanced) codes=224,72
//   key up   vk=0x26 scan=72 char=0 flags=0x0100(enhanced)
//   window-size
// The console mode is 0 while it runs, as in read_key: Ctrl+C, Ctrl+Z and
// Ctrl+\ are keys here, not signals.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "platform/platform.h"
#include "platform/posix/console_input.h"

namespace {

std::string flag_names(std::uint32_t flags) {
    static const struct {
        std::uint32_t bit;
        const char* name;
    } names[] = {
        {platform::right_alt_pressed, "right-alt"},   {platform::left_alt_pressed, "left-alt"},
        {platform::right_ctrl_pressed, "right-ctrl"}, {platform::left_ctrl_pressed, "left-ctrl"},
        {platform::shift_pressed, "shift"},           {platform::numlock_on, "numlock"},
        {platform::scrolllock_on, "scrolllock"},      {platform::capslock_on, "capslock"},
        {platform::enhanced_key, "enhanced"}};
    std::string out;
    for (const auto& n : names) {
        if (!(flags & n.bit)) continue;
        out += out.empty() ? "" : ",";
        out += n.name;
    }
    return out;
}

// The codes read_key returns for a key press: its character, else the
// extended pair, else none (the poll passes over the key).
std::string codes_of(const platform::ConsoleEvent& e) {
    if (e.character != 0) return std::to_string(e.character);
    CodePair pair;
    if (extended_pair(e, &pair))
        return std::to_string(pair.first) + "," + std::to_string(pair.second);
    return "none";
}

void show(const platform::ConsoleEvent& e) {
    if (e.type != platform::key_event) {
        std::printf("%s\n",
                    e.type == platform::window_buffer_size_event ? "window-size" : "other-event");
        return;
    }
    std::printf("key %-4s vk=0x%02X scan=%u char=%u flags=0x%04X", e.key_down ? "down" : "up",
                e.virtual_key, e.scan_code, e.character, e.control_keys);
    if (e.control_keys != 0) std::printf("(%s)", flag_names(e.control_keys).c_str());
    if (e.key_down) std::printf(" codes=%s", codes_of(e).c_str());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--escape-wait") == 0 && i + 1 < argc) {
            platform::posix::console_set_escape_wait(std::atoll(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: keyprobe [--escape-wait MS]\n");
            return 2;
        }
    }
    platform::ConsoleHandle console = platform::console_open();
    if (console == platform::invalid_console) {
        std::fprintf(stderr, "keyprobe: no terminal to read keys from\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::console_set_mode(console, 0);
    std::printf("keyprobe: press keys, q quits\n");
    for (;;) {
        platform::ConsoleEvent e;
        std::uint32_t read = 0;
        if (!platform::console_read_event(console, &e, &read) || read == 0) break;
        show(e);
        if (e.type == platform::key_event && e.key_down && e.character == 'q') break;
    }
    std::printf("keyprobe: kitty keyboard protocol %s\n",
                platform::posix::console_kitty_protocol_on() ? "on" : "off");
    platform::console_close(console);
    return 0;
}
