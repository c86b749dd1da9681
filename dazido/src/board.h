// SPDX-License-Identifier: MIT
// dazido's names for the rules of play (rules/go_board.h): a Stone is a
// colour, the board checks our own moves before they go on the line.
#ifndef DAZIDO_BOARD_H
#define DAZIDO_BOARD_H

#include "go_board.h"

namespace dazido {

using Stone = rules::Colour;
using rules::Board;
using rules::move_check_text;
using rules::MoveCheck;
using rules::opponent;

}  // namespace dazido

#endif
