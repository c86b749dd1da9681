/* SPDX-License-Identifier: MIT */
/*
 * A program of one's own that plays through dazido: one game on the line
 * named by its first argument (what DAZIDO_PORT1 would hold), as the colour
 * named by its second (1 Black, moves first; 2 White). It places the stones
 * of a short opening, then passes until the game ends, prints each move, and
 * says at the end how the game ended and why.
 *
 *   client 'exec:/usr/games/gnugo --mode gmp' 1     against GNU Go
 *   client listen:5000 1                            two copies over TCP:
 *   client tcp:127.0.0.1:5000 2                     the listening one first
 *
 * Build with pkg-config:
 *   cc -o client client.c $(pkg-config --cflags --libs dazido)
 * or with CMake: the CMakeLists.txt beside this file (find_package(dazido),
 * target dazido::dazido).
 */
#include <dazido.h>
#include <stdio.h>
#include <stdlib.h>

/* How long to wait for the peer's move: receivexy waits about 10 ms a call. */
#define POLLS_PER_MOVE 6000 /* about a minute */
/* Passing forever against a peer that plays on would never end. */
#define MOST_STEPS 200

static const char *state_name(int state) {
    static const char *const names[] = {
        "no line is open",     /* DAZIDO_STATE_NO_PORT */
        "the line is open",    /* DAZIDO_STATE_OPEN */
        "the game goes on",    /* DAZIDO_STATE_PLAYING */
        "both sides passed",   /* DAZIDO_STATE_PASSED */
        "a side resigned",     /* DAZIDO_STATE_RESIGNED */
        "the line has closed", /* DAZIDO_STATE_LINE_CLOSED */
    };
    return state >= 0 && state < (int)(sizeof names / sizeof names[0]) ? names[state] : "?";
}

/* Prints where the game stands, with the library's last reason. */
static void tell_state(const char *when) {
    const char *reason = dazido_reason();
    printf("%s: %s%s%s\n", when, state_name(dazido_state()), *reason ? ": " : "", reason);
}

/* Waits for the peer's move: 1 with it in *x, *y; 0 when the game or the line
 * has ended, or the peer took too long. */
static int wait_for_move(int *x, int *y) {
    for (int poll = 0; poll < POLLS_PER_MOVE; ++poll) {
        if (receivexy(x, y)) return 1;
        if (dazido_state() != DAZIDO_STATE_PLAYING) return 0;
    }
    return 0;
}

int main(int argc, char **argv) {
    static const int opening[2][3][2] = {
        {{4, 4}, {16, 4}, {10, 10}},   /* Black's */
        {{16, 16}, {4, 16}, {10, 16}}, /* White's */
    };
    if (argc != 3 || (argv[2][0] != '1' && argv[2][0] != '2') || argv[2][1] != '\0') {
        fprintf(stderr, "usage: client LINE COLOUR   (LINE as for DAZIDO_PORT1, COLOUR 1 or 2)\n");
        return 2;
    }
    int colour = argv[2][0] - '0';

    /* The library reads the line behind port 1 from DAZIDO_PORT1 in initcom,
     * so it is set before. putenv keeps the string: it must outlive the call. */
    static char setting[1024];
    snprintf(setting, sizeof setting, "DAZIDO_PORT1=%s", argv[1]);
    putenv(setting);

    printf("dazido %s\n", dazido_version());
    if (!initcom(1)) {
        tell_state("initcom failed");
        return 1;
    }
    if (!newgame(colour)) {
        tell_state("newgame failed");
        closecom();
        return 1;
    }
    int my_turn = colour == 1, placed = 0;
    for (int step = 1; step <= MOST_STEPS; ++step, my_turn = !my_turn) {
        int x = 0, y = 0;
        if (my_turn) {
            if (placed < 3) {
                x = opening[colour - 1][placed][0];
                y = opening[colour - 1][placed][1];
                ++placed;
            }
            if (!sendxy(x, y)) break;
            printf("step %d: we play %d %d\n", step, x, y);
        } else {
            if (!wait_for_move(&x, &y)) break;
            printf("step %d: the peer plays %d %d\n", step, x, y);
        }
        fflush(stdout);
    }
    int state = dazido_state();
    tell_state("the game has ended");
    closecom();
    return state == DAZIDO_STATE_PASSED || state == DAZIDO_STATE_RESIGNED ? 0 : 1;
}
