// receivexy's part common to both protocol cores: the queue of the
// opponent's moves, the short read when it is empty, the end of a game told
// once.
#include "game_core.h"

namespace dazido {

bool ReceivedMoves::take(int* x, int* y, bool line_gone,
                         const std::function<void(int wait_ms)>& pump,
                         const std::function<void(const std::string&)>& tell) {
    if (moves_.empty() && ended_by_our_pass_ && !end_told_) {
        // The opponent passed, then we did: it will not move again.
        end_told_ = true;
        if (tell) tell("the game is over: both sides passed, so no move will come");
    }
    if (moves_.empty()) {
        if (line_gone) {
            clock_.sleep_ms(poll_ms_);  // keep a polling caller from spinning
            return false;
        }
        pump(poll_ms_);
        if (moves_.empty()) return false;
    }
    *x = moves_.front().first;
    *y = moves_.front().second;
    moves_.pop_front();
    return true;
}

}  // namespace dazido
