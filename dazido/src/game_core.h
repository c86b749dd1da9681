// The protocol core behind the five entry points, chosen once when the port
// opens: the Go Modem Protocol (Link) on every byte line, the Go Text
// Protocol (GtpGame) on a gtp: line. The entry points see only this.
#ifndef DAZIDO_GAME_CORE_H
#define DAZIDO_GAME_CORE_H

#include <string>
#include <utility>
#include <vector>

#include "link.h"

namespace dazido {

class GameCore {
  public:
    virtual ~GameCore() = default;

    // As the entry points of the same names describe; false with error().
    virtual bool newgame(int colour) = 0;
    virtual bool sendxy(int x, int y) = 0;
    // True with a new move; false when none has come (error() is set only
    // when the line has gone; line_gone() then stays true).
    virtual bool receivexy(int* x, int* y) = 0;
    // closecom's part before the line closes (a GTP engine is told to quit).
    virtual void finish() {}

    virtual const std::string& error() const = 0;
    virtual bool line_gone() const = 0;
    // Lines worth telling the user that are not failures; taken once.
    virtual std::vector<std::string> take_warnings() = 0;
};

// The Go Modem Protocol core as a GameCore.
class GmpCore : public GameCore {
  public:
    template <class... Args>
    explicit GmpCore(Args&&... args) : link_(std::forward<Args>(args)...) {}

    bool newgame(int colour) override { return link_.newgame(colour); }
    bool sendxy(int x, int y) override { return link_.sendxy(x, y); }
    bool receivexy(int* x, int* y) override { return link_.receivexy(x, y); }
    const std::string& error() const override { return link_.error(); }
    bool line_gone() const override { return link_.line_gone(); }
    std::vector<std::string> take_warnings() override { return link_.take_warnings(); }

    Link& link() { return link_; }

  private:
    Link link_;
};

}  // namespace dazido

#endif
