// SPDX-License-Identifier: MIT
// The program's entry: the console keyboard is opened before the game driver
// runs and closed after it; command-line arguments are ignored.
#include "console/console.h"
#include "driver/game.h"

int main() {
    open_console_keyboard();
    game_driver();
    flush_output();
    close_console_keyboard();
    return 0;
}
