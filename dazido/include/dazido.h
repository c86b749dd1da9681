/* SPDX-License-Identifier: MIT */
/*
 * dazido: a Go communication library. It carries the moves of one game of Go
 * between this program and a peer (another copy of the library, GNU Go, any
 * program speaking the Go Modem Protocol) over a serial line, a pseudo
 * terminal, TCP, or the standard input and output of a child program; or it
 * plays a Go engine speaking the Go Text Protocol (see GTP ENGINES).
 *
 * ERROR MODEL
 *   Every entry point returns an int: non-zero for success, zero for failure
 *   (or, for receivexy, "no move yet"). A call that fails writes one line with
 *   its reason to standard error, starting "dazido: ", for example
 *       dazido: port 3: /dev/ttyS2: No such file or directory
 *   No exception and no signal leaves the library. The same text, without
 *   "dazido: ", is kept for dazido_reason, and dazido_state tells where the
 *   game stands (see STATE): a program can learn why receivexy keeps giving
 *   zero (a resignation, both sides passed, a closed line) without reading
 *   standard error.
 *   Two waits are told on the same channel, once each, though they are no
 *   failure: newgame, when it has waited a second for the peer, says what for
 *       dazido: listening on 127.0.0.1:5001 for a peer (up to 60 s)
 *       dazido: port 1 is /dev/ttyS0 (DAZIDO_PORT1 is not set): waiting for a peer there
 *   and the end of a game by two passes in a row is told by the call that
 *   sees the second pass, before it returns, whichever side passed last:
 *   sendxy after our pass, receivexy before it hands over the opponent's.
 *   The line ("dazido: " and one of these) says what the next step at
 *   gocomtest does, after our pass and after the opponent's:
 *       the game is over: both sides passed; no move will come: Escape ends the game
 *       the game is over: both sides passed; the next move typed is refused, which ends the game
 *   (after the opponent's pass gocomtest prompts for a move, which sendxy
 *   refuses; it prints "sendxy timeout" and ends). On a gtp: line, initcom
 *   tells its wait for a slow engine the same way, receivexy an engine's
 *   resignation, and the end by two passes carries the engine's count (see
 *   GTP ENGINES).
 *
 * STATE
 *   dazido_version, dazido_state and dazido_reason change nothing and never
 *   fail: they are for programs that want more than the five calls' zero or
 *   non-zero. gocomtest binds only the five.
 *
 * THREADS
 *   One game per process, driven from one thread, one call at a time. On
 *   Linux an exec: or gtp: child is sent SIGTERM when the thread that
 *   called initcom ends (see CHILD PROGRAMS): keep that thread for the
 *   game's life.
 *
 * COORDINATES
 *   x is the column counted from the left, y the row counted from the bottom,
 *   both 1..size, as in the usual "D4" notation (D4 is 4,4; Q16 is 16,16 on
 *   19x19). 0,0 is a pass.
 *
 * ENVIRONMENT (read by initcom)
 *   DAZIDO_PORT<n>    the line behind port n. One of
 *                       /dev/ttyUSB0, COM3     a serial device (or a pty): raw 8N1
 *                       tcp:HOST:PORT          connect to a peer
 *                       listen:[HOST:]PORT     wait for one peer (host 127.0.0.1
 *                                              unless given); the wait happens in
 *                                              newgame, not in initcom
 *                       exec:COMMAND           run COMMAND with its standard input
 *                                              and output as the line, e.g.
 *                                              exec:/usr/games/gnugo --mode gmp
 *                                              (any command /bin/sh accepts on
 *                                              POSIX: cd DIR && ./engine,
 *                                              VAR=1 engine, a pipeline, a
 *                                              wrapper script; started
 *                                              directly, without a shell, on
 *                                              Windows); its standard error
 *                                              goes where DAZIDO_GTP_STDERR
 *                                              says, never to the console
 *                       gtp:COMMAND            run COMMAND, a GTP engine, and play
 *                                              it (see GTP ENGINES), e.g.
 *                                              gtp:/usr/games/gnugo --mode gtp
 *                     Without it, port n is the n-th serial port of the system:
 *                     /dev/ttyS<n-1> on POSIX, COM<n> on Windows.
 *   DAZIDO_BAUD       serial speed, default 9600.
 *   DAZIDO_BOARDSIZE  board size 2..22, default 19 (2..25 on a gtp: line).
 *                     GNU Go asks for it and follows it. A peer that does
 *                     not ask is asked for its size during newgame: with
 *                     DAZIDO_BOARDSIZE unset the game follows the peer's
 *                     size (one "dazido:" line says so); with a size set
 *                     that the peer does not share, newgame gives zero and
 *                     names both sizes (on both sides when the peer is a
 *                     copy of this library). A peer that asks our size and
 *                     then hangs up (CGoban 1 on another size) cannot be
 *                     followed: newgame's reason names the size we answered
 *                     and says to set DAZIDO_BOARDSIZE to the peer's.
 *   DAZIDO_TIMEOUT    seconds newgame waits for the peer, default 60; on a
 *                     gtp: line, seconds initcom waits for the engine's first
 *                     answer (an engine may load a large model first).
 *   DAZIDO_KOMI       gtp: lines: the komi, default 6.5 (also in the record).
 *   DAZIDO_GTP_STDERR gtp: and exec: lines: a file the standard error of
 *                     the engine or program is appended to. Without it,
 *                     that goes into the trace when there is one ("engine
 *                     stderr: ..." or "program stderr: ..."), else nowhere:
 *                     never to the console, which is the caller's. It is
 *                     read at all times, so the child never waits on it.
 *   DAZIDO_QUIET=1    no "dazido:" lines on standard error (waits included).
 *   DAZIDO_TRACE      "stderr" or a file name: every call and every packet in
 *                     and out (time, hex, meaning) is logged there, with the
 *                     round-trip estimate, each command's timeout and every
 *                     resend with its reason:
 *                         0.102 -> 00 ef d0 9f  s=0 a=0  MOVE B 31, timeout 50 ms
 *                     "->" we sent, "<-" we received; s= the sender's sequence
 *                     bit, a= the bit it acknowledges; MOVE B 31 is Black on
 *                     point 31, counted row by row from the bottom left:
 *                     (y-1)*size + x, here 4,4 on 9x9. docs/trace.md has more.
 *                     On a gtp: line: every command and response line
 *                     ("gtp -> 8 play black D4", "gtp <- =8"), the engine's
 *                     name and version, and its standard error. On an
 *                     exec: line, the program's standard error too.
 *   DAZIDO_SGF        a file name: the game record, rewritten after each move.
 *                     RE[] holds the result when one is known: a GTP
 *                     engine's resignation, or its count after two passes.
 *                     RU[] names the rules only where both sides know them:
 *                     on a GMP line when the peer asked which rules we play
 *                     (the answer is Japanese) and played on, as GNU Go does,
 *                     which stops when the answer is not its own rules. A
 *                     peer that never asks hears no rules, and a gtp: line
 *                     sets none (the engine plays by its own), so neither
 *                     record names any.
 *   DAZIDO_TEST_SECOND_MS  a test aid, not for play: how many milliseconds
 *                     (10..1000) a second lasts in the library's time
 *                     limits: DAZIDO_TIMEOUT, sendxy's 30 s, a GTP engine's
 *                     answers, the 1 s before a wait is told and an exec:
 *                     child's time to exit at close. Messages give the time
 *                     really waited. A test of a silent peer then need not
 *                     wait out the real limits; resending is not changed.
 *
 * PROTOCOL
 *   The Go Modem Protocol: 4-byte packets with a checksum and sequence bits,
 *   each command acknowledged before the next is sent. The peer's commands
 *   are acknowledged at once; its questions are answered: Go, Japanese
 *   rules, no handicap, the board size, our colour.
 *   What the library cannot take it refuses with DENY, never an OK: a move
 *   off the board or out of turn, a second NEWGAME in a game, an undo (the
 *   last with one "dazido: the peer asked to take back N move(s)" line).
 *   The trace names each refusal. A move whose colour bit is wrong is taken
 *   as the mover's (GNU Go ignores the bit too); the trace says so once.
 *   Colours: a proposer whose peer asks nothing asks the peer's colour, and
 *   White asks it after half a second of waiting for a game; an answer of
 *   our own colour is refused. Two sides that claim one colour therefore
 *   never both start: each newgame gives zero with one line such as
 *       dazido: newgame: we play Black and the peer plays Black too (it says
 *       so): one side must play White
 *   When newgame or sendxy gives zero, its command is withdrawn: never sent
 *   again, and an acknowledgement that comes late plays nothing (one line
 *   says the peer took it after all). The next command is preceded by a
 *   harmless question (QUERY 0) that tells whether the peer had the
 *   withdrawn one, so that both sides agree on the sequence bits again.
 *
 * RESENDING
 *   A command not acknowledged in time is sent again, the same 4 bytes. The
 *   time allowed follows the line: the library measures the round trip of
 *   each command acknowledged at its first copy (never of one sent twice,
 *   whose acknowledgement could belong to either copy), keeps a smoothed
 *   round trip and its variation, and allows the smoothed time plus four
 *   variations (at least 10 ms more than the smoothed time), at least 50 ms
 *   and at most 3 s. Each further copy of the
 *   same command doubles the time allowed, up to 3 s; the next command
 *   starts from the estimate again. So a lost packet costs about one
 *   timeout (50 ms on a fast line), and a peer that reads nothing for a
 *   while (busy, suspended, or a program that reads only between its own
 *   moves) receives a few copies, which it acknowledges as duplicates and
 *   never acts on twice.
 *   Before the first measurement the time allowed is 200 ms on tcp: and
 *   listen: lines (far above a local round trip, and a first packet the
 *   peer missed still costs little); 1 s on exec: lines (a pipe loses
 *   nothing, and the program just started may need a few hundred ms before
 *   it reads: an early copy of our NEWGAME makes GNU Go print "Sequence
 *   error."); and on a serial device four commands with their
 *   acknowledgements at DAZIDO_BAUD (8 bytes of 10 bits) plus 100 ms for
 *   the peer: 136 ms at 9600 baud, 236 ms at 2400, 1168 ms at 300. A
 *   pseudo-terminal counts as a device; the first measurement corrects the
 *   guess. The acknowledgement of a NEWGAME gives no measurement (it waits
 *   for the peer to be ready), nor does a peer's move that acknowledges
 *   ours (it includes the peer's thinking).
 *
 * GTP ENGINES (a gtp: line)
 *   KataGo, Leela Zero, GNU Go (--mode gtp) and the rest speak the Go Text
 *   Protocol, version 2. On a gtp: line the same five calls play such an
 *   engine, started as exec: starts its program, its standard error kept off
 *   the console (DAZIDO_GTP_STDERR). Commands carry ids; responses are read as
 *   GTP has them (an echoed id, several lines, the empty line that ends each;
 *   blank and "#" lines between them skipped).
 *     initcom    starts the engine and waits up to DAZIDO_TIMEOUT for its
 *                answer to protocol_version, which must be 2 (after a second
 *                it says "dazido: waiting for the GTP engine (gtp:...) to
 *                answer (up to 60 s)"); the engine must list boardsize,
 *                clear_board, komi, play and genmove in list_commands. Zero
 *                at once, with the reason, when it exits, closes its output or
 *                writes something that is not GTP.
 *     newgame    boardsize, clear_board, komi. As White, the engine's first
 *                move is asked for (genmove black) and not waited for. Zero,
 *                with the engine's words, when it refuses one of them.
 *     sendxy     checks the move against our own board, then sends
 *                "play COLOUR VERTEX" (columns A..Z without I, rows from the
 *                bottom: 9,10 is J10; 0,0 is "pass") and waits for the
 *                answer. When the engine refuses it, zero with the engine's
 *                words:
 *                    dazido: sendxy: the engine refused "play black D4": illegal move
 *                and nothing has changed. Otherwise the engine's reply is
 *                asked for (genmove) and not waited for.
 *     receivexy  waits at most about 10 ms, at almost no CPU however long the
 *                engine thinks; the engine's move is handed over as x,y (a
 *                pass as 0,0). When it resigns, one line
 *                    dazido: the engine resigned
 *                and the game is over: receivexy keeps returning zero and
 *                sendxy gives zero. An engine that dies, closes its output
 *                or writes what is not GTP is a line that has closed: one
 *                "dazido: receivexy:" line says why, quoting the engine's
 *                last line of standard error (for example "the engine
 *                exited with status 1: Could not open weights file: w.gz"),
 *                then zero as for any closed line.
 *     two passes (either side's last) end the game. Where list_commands has
 *                final_score, the engine is asked for its count then,
 *                within the usual 30 s, by the call that saw the second
 *                pass. An answer such as W+7.5, B+3 or 0 (a draw) goes
 *                into the end's line and the record's RE[]:
 *                    dazido: the game is over: both sides passed; the engine counts W+7.5; ...
 *                A refusal or another answer is quoted in the line instead
 *                ("the engine gave no count: ...") and the record has no RE[].
 *     closecom   sends quit, waits up to 1 s for its answer and 0.3 s more
 *                for the engine to exit (no wait at all while it is still
 *                thinking), then ends it: its input closes, it gets 0.1 s
 *                more, then it is terminated with everything it started.
 *
 * CHILD PROGRAMS (exec: and gtp: lines)
 *   The child leads a process group of its own, so a Ctrl+C typed at the
 *   terminal reaches the program, not the child. When the program ends
 *   without closecom and without returning from main (killed by a signal,
 *   as by gocomtest's Ctrl+C, or crashed), nothing of closecom runs. On
 *   Linux the direct child is then sent SIGTERM. A plain command (a program
 *   and its arguments) is that child itself, so an engine is ended at once,
 *   even while it thinks. In a shell form (cd DIR && engine, VAR=1 engine,
 *   a pipeline, a wrapper script without exec) the child is the shell: it
 *   ends, and the engine sees the end of its input when it next reads, so
 *   one that is thinking finishes that move first. Write "exec engine" at
 *   the end of such a form to make the engine the child. On Windows the
 *   job object ends everything the child started when the program's last
 *   handle to it goes, at its death too. On other systems the end of its
 *   input is all a child sees.
 */
#ifndef DAZIDO_H
#define DAZIDO_H

#if defined(_WIN32) && !defined(_WIN64)
#define DAZIDO_CALL __stdcall
#else
#define DAZIDO_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * initcom: opens the line behind port number `port` (see ENVIRONMENT).
 * Returns at once for device, tcp: and exec: lines (a tcp: connection is
 * made here and waits at most 10 s); a listen: line starts listening here
 * and accepts its peer in newgame.
 * Zero when the description is bad, the device cannot be opened, the
 * connection is refused, or a setting is invalid. Calling it again closes the
 * previous line first.
 */
int DAZIDO_CALL initcom(int port);

/*
 * closecom: ends the game and closes the line. A child program started by
 * exec: sees its input end; it is waited for briefly, then terminated and
 * reaped, together with everything it started (its process group on
 * POSIX, its job object on Windows). Always returns non-zero. A line
 * still open at process exit is closed the same way.
 */
int DAZIDO_CALL closecom(void);

/*
 * newgame: starts a game in which we play `colour`: 1 Black (moves first) or
 * 2 White. Black proposes the game (or accepts one the peer has already
 * proposed) and answers the peer's set-up questions; White waits for the
 * peer's proposal. Waits at most DAZIDO_TIMEOUT seconds (default 60) in all,
 * the wait for a listen: peer to connect included.
 * Zero for any other colour, for a second game on the same line, when the
 * time runs out, or as soon as the line closes; when the peer refuses the
 * game ("the peer refused the game"); when both sides claim one colour
 * ("we play White and the peer plays White too ..."; see PROTOCOL).
 */
int DAZIDO_CALL newgame(int colour);

/*
 * sendxy: sends our move x,y (0,0 passes) and waits until the peer has
 * acknowledged it, resending it when the peer stays silent (see RESENDING);
 * gives up after about 30 s.
 * Zero at once, with nothing sent, for a point off the board or an illegal
 * move (occupied point, suicide, retaking a ko at once), for a move out of
 * turn ("move 4,4 refused: it is the peer's turn"), once both sides have
 * passed in a row (the game is over), and before newgame has succeeded.
 * Zero as soon as the line closes, and when the peer refuses the move ("the
 * peer refused the move 4,4 (it answered with DENY)"). After any zero the
 * move is not played: board, record and turn are as before.
 */
int DAZIDO_CALL sendxy(int x, int y);

/*
 * receivexy: asks for the peer's next move. Reads what has arrived, waiting
 * at most about 10 ms, acknowledges and answers the peer at once, and sends
 * nothing while the line is idle. Non-zero with the move stored through both
 * pointers (0,0 for a pass); zero, with neither pointer touched, when no new
 * move has come. Meant to be called again and again: it costs almost no CPU.
 * When the line has closed it says so once on standard error and keeps
 * returning zero after a 10 ms pause. The call that brings the opponent's
 * pass after ours says the game is over before it returns that pass; on a
 * gtp: line it first waits for the engine's count (see GTP ENGINES).
 */
int DAZIDO_CALL receivexy(int* x, int* y);

/*
 * dazido_version: the library's version, "1.0.0" style; never null.
 */
const char* DAZIDO_CALL dazido_version(void);

#define DAZIDO_STATE_NO_PORT 0
#define DAZIDO_STATE_OPEN 1
#define DAZIDO_STATE_PLAYING 2
#define DAZIDO_STATE_PASSED 3
#define DAZIDO_STATE_RESIGNED 4
#define DAZIDO_STATE_LINE_CLOSED 5

/*
 * dazido_state: where the game on the line stands (see STATE), one of:
 *   DAZIDO_STATE_NO_PORT      no line is open (no initcom has succeeded, or
 *                             closecom was called)
 *   DAZIDO_STATE_OPEN         a line is open; no game has started on it
 *   DAZIDO_STATE_PLAYING      newgame succeeded; the game goes on
 *   DAZIDO_STATE_PASSED       both sides passed in a row: the game is over
 *   DAZIDO_STATE_RESIGNED     a side resigned (a GTP engine): the game is over
 *   DAZIDO_STATE_LINE_CLOSED  the line has closed (the peer hung up, the
 *                             program or engine behind it exited)
 * The end of a game outranks the close of the line that often follows it.
 */
int DAZIDO_CALL dazido_state(void);

/*
 * dazido_reason: the text of the last "dazido:" line (without "dazido: "),
 * kept even when DAZIDO_QUIET silences the line; "" when there was none since
 * the last initcom. The text stays valid until the next call into the
 * library; never null.
 */
const char* DAZIDO_CALL dazido_reason(void);

#ifdef __cplusplus
}
#endif

#endif
