# SPDX-License-Identifier: MIT
# The program's texts for shell scripts, read from tests/support/dialogue.h
# (the one place the tests take the dialogue from). Source this file; then
# "$(dialogue_text port_prompt)" is the port prompt. The texts are plain
# (no escapes), each on one line of dialogue.h.
dialogue_h=$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")" && pwd)/dialogue.h
dialogue_text() {
    sed -n "s/^inline const std::string $1 = \"\(.*\)\";\$/\1/p" "$dialogue_h"
}
