// SPDX-License-Identifier: MIT
// The SGF letters dazido writes (sgf_writer.h, the game record) mean the
// points goboard's reader (sgf_reader.h) reads: whole games with passes and
// captures, on several sizes, written and read back move for move.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "go_board.h"
#include "sgf_reader.h"
#include "sgf_writer.h"

namespace {

using rules::Board;
using rules::Colour;
using rules::GameText;
using rules::MoveCheck;
using rules::Point;

// A game of legal moves picked by a fixed pseudo-random sequence, with a
// pass now and then; crowded enough for captures.
GameText played_game(int size, int moves, Board& board) {
    GameText game;
    game.size = size;
    game.application = "dazido";
    game.ruleset = "Japanese";
    game.komi = "6.5";
    game.result = "W+2.5";
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(size);
    Colour colour = Colour::black;
    for (int m = 0; m < moves; ++m) {
        Point p;
        for (int tries = 0; tries < 50; ++tries) {
            seed = seed * 1103515245u + 12345u;
            const int r =
                static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(size * size + 3));
            if (r >= size * size) break;  // a pass
            Point candidate{r % size + 1, r / size + 1};
            if (board.check(colour, candidate) == MoveCheck::legal) {
                p = candidate;
                break;
            }
        }
        EXPECT_EQ(board.play(colour, p), MoveCheck::legal);
        game.moves.push_back({colour, p});
        colour = rules::opponent(colour);
    }
    return game;
}

TEST(SgfRoundTrip, WrittenGamesReadBackMoveForMove) {
    for (int size : {2, 5, 9, 13, 19, 25}) {
        SCOPED_TRACE(size);
        Board written(size);
        const GameText game = played_game(size, size * size * 2, written);
        const std::string text = rules::write_sgf(game);

        rules::Record record;
        rules::Problem problem;
        ASSERT_TRUE(rules::read_sgf(text, record, problem)) << problem.what << "\n" << text;
        EXPECT_EQ(record.size, size);
        EXPECT_EQ(record.komi, "6.5");
        EXPECT_EQ(record.result, "W+2.5");
        ASSERT_EQ(record.events.size(), game.moves.size());
        Board read(size);
        int passes = 0;
        for (std::size_t i = 0; i < game.moves.size(); ++i) {
            const rules::Event& e = record.events[i];
            ASSERT_EQ(e.kind, rules::Event::Kind::move);
            EXPECT_EQ(e.colour, game.moves[i].colour) << "move " << i + 1;
            EXPECT_TRUE(e.point == game.moves[i].point) << "move " << i + 1;
            EXPECT_EQ(read.play(e.colour, e.point), MoveCheck::legal) << "move " << i + 1;
            passes += e.point.pass();
        }
        for (int x = 1; x <= size; ++x)
            for (int y = 1; y <= size; ++y) EXPECT_EQ(read.at(x, y), written.at(x, y));
        EXPECT_EQ(read.captured(Colour::black), written.captured(Colour::black));
        EXPECT_EQ(read.captured(Colour::white), written.captured(Colour::white));
        // The games hold what the round trip must carry.
        EXPECT_GT(passes, 0);
        if (size >= 5) {
            EXPECT_GT(written.captured(Colour::black) + written.captured(Colour::white), 0);
        }
    }
}

TEST(SgfRoundTrip, TheRecordAsDazidoWritesIt) {
    GameText game;
    game.size = 9;
    game.application = "dazido";
    game.ruleset = "Japanese";
    game.moves = {{Colour::black, {5, 5}}, {Colour::white, {3, 3}}, {Colour::black, {}}};
    EXPECT_EQ(rules::write_sgf(game),
              "(;GM[1]FF[4]CA[UTF-8]AP[dazido]SZ[9]RU[Japanese];B[ee];W[cg];B[])\n");
    // Texts from the peer are escaped, and read back as they were.
    game.komi = "0.5";
    game.result = "B+]\\";
    const std::string text = rules::write_sgf(game);
    EXPECT_NE(text.find("KM[0.5]RE[B+\\]\\\\]"), std::string::npos) << text;
    rules::Record record;
    rules::Problem problem;
    ASSERT_TRUE(rules::read_sgf(text, record, problem)) << problem.what;
    EXPECT_EQ(record.result, "B+]\\");
    EXPECT_EQ(record.events.size(), 3u);
}

}  // namespace
