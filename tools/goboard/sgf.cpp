// The SGF reader in two steps: the syntax (game trees, nodes, properties,
// values) gives the nodes of the main line with the byte offset of every
// value; then the properties that decide the position are read from them.
#include "sgf.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace goboard {

// Maps each side to its opponent; none has no opponent, so it maps to itself.
Colour other(Colour colour) {
    if (colour == Colour::black) return Colour::white;
    if (colour == Colour::white) return Colour::black;
    return Colour::none;
}

// The fallback after the switch also covers none, so a Colour holding any other value still gets a
// name.
const char* colour_name(Colour colour) {
    switch (colour) {
        case Colour::black:
            return "Black";
        case Colour::white:
            return "White";
        case Colour::none:
            break;
    }
    return "nobody";
}

std::string point_name(Point point) {
    static const char letters[] = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
    // Tested first because 0,0 would otherwise print as the bare row number "0".
    if (point.pass()) return "pass";
    std::string name;
    // A column outside 1..25 adds no letter and leaves only the row number.
    if (point.x >= 1 && point.x <= 25) name += letters[point.x - 1];
    name += std::to_string(point.y);
    return name;
}

namespace {

// Matches the 25 letters of point_name, so every column of an accepted board has a name.
constexpr int max_size = 25;

// The text holds the value with its escapes already resolved, so "\]" is stored as "]".
struct Value {
    std::string text;
    std::size_t byte = 0;  // offset of the '[' that opens it
};

// The byte is the offset of the name's first letter; the name keeps only its capitals.
struct Property {
    std::string name;
    std::size_t byte = 0;
    std::vector<Value> values;
};

struct Node {
    std::size_t byte = 0;  // offset of its ';'
    std::vector<Property> properties;
};

// Printable ASCII is shown quoted; anything else, including a space, shows as two hex digits, so a
// newline reads "byte 0x0a".
std::string shown(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7f) return std::string("'") + c + "'";
    static const char hex[] = "0123456789abcdef";
    return std::string("byte 0x") + hex[u >> 4] + hex[u & 15];
}

// The syntax: the nodes of the main line of the first game tree.
class Syntax {
  public:
    explicit Syntax(std::string_view text) : text_(text) {}

    // One pass over the text from the "(;" that find_start found. A stack of open game trees
    // decides which nodes belong to the main line, and parsing stops at the ')' that closes the
    // first tree, so anything after it is never read.
    bool read(std::vector<Node>& main_line, Problem& problem) {
        if (!find_start()) {
            problem = {{0, -1}, "not an SGF game record (no \"(;\" in it)"};
            return false;
        }
        // Each open game tree: whether it is on the main line, and whether
        // the main line has already gone into one of its sub-trees.
        struct Tree {
            bool main;
            bool branched;
        };
        std::vector<Tree> open;
        for (;;) {
            skip_space();
            if (at_end()) {
                problem = {{pos_, -1}, "the record ends before its last ')' (cut short?)"};
                return false;
            }
            char c = text_[pos_];
            if (c == '(') {
                // A tree is on the main line only when it is the first sub-tree of a main-line
                // tree. In "(;B[aa](;W[bb])(;W[cc]))" the tree holding W[bb] is main and marks its
                // parent as branched, so the one holding W[cc] is not.
                bool main = open.empty() || (open.back().main && !open.back().branched);
                if (!open.empty() && main) open.back().branched = true;
                open.push_back({main, false});
                ++pos_;
            } else if (c == ')') {
                // The stack is never empty here, because reading starts on the '(' found by
                // find_start and returns as soon as the outermost tree closes.
                open.pop_back();
                ++pos_;
                if (open.empty()) return true;
            } else if (c == ';' && !open.empty()) {
                bool on_main = open.back().main && !open.back().branched;
                Node node;
                node.byte = pos_++;
                // The main-line index is taken before the push, so the root is node 0 and the node
                // after it is node 1.
                int number = on_main ? static_cast<int>(main_line.size()) : -1;
                // Nodes of variations are still parsed, so a syntax fault inside a skipped branch
                // still fails the whole read.
                if (!read_properties(node, number, problem)) return false;
                if (on_main) main_line.push_back(std::move(node));
            } else {
                problem = {{pos_, -1},
                           "unexpected " + shown(c) + " where a node or '(' or ')' belongs"};
                return false;
            }
        }
    }

  private:
    bool at_end() const { return pos_ >= text_.size(); }

    void skip_space() {
        while (!at_end() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    // Finds the first '(' whose next non-space byte is ';'. In "x ( a (  ;" the first '(' is
    // passed over. pos_ is left on the '(' itself so that read() opens the outermost tree.
    bool find_start() {
        for (std::size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] != '(') continue;
            std::size_t j = i + 1;
            while (j < text_.size() && std::isspace(static_cast<unsigned char>(text_[j]))) ++j;
            if (j < text_.size() && text_[j] == ';') {
                pos_ = i;
                return true;
            }
        }
        return false;
    }

    // Reads the properties of one node; `number` is its place on the main
    // line, -1 for a node of a variation.
    bool read_properties(Node& node, int number, Problem& problem) {
        for (;;) {
            skip_space();
            // Returning true lets read() report the text as cut short, with the place at its end.
            if (at_end()) return true;  // the caller reports the missing ')'
            char c = text_[pos_];
            // Any non-letter ends the node: ';', '(' and ')' are handled by read(), and any other
            // byte is reported there as unexpected.
            if (!std::isalpha(static_cast<unsigned char>(c))) return true;
            Property property;
            property.byte = pos_;
            while (!at_end() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) {
                // Lower-case letters are dropped, so an old long name such as "AddBlack" is read
                // as "AB".
                if (std::isupper(static_cast<unsigned char>(text_[pos_])))
                    property.name += text_[pos_];
                ++pos_;
            }
            if (property.name.empty()) {
                problem = {{property.byte, number}, "a property name without capital letters"};
                return false;
            }
            skip_space();
            while (!at_end() && text_[pos_] == '[') {
                Value value;
                value.byte = pos_++;
                for (;;) {
                    if (at_end()) {
                        problem = {{value.byte, number},
                                   "the value of " + property.name + " is never closed by ']'"};
                        return false;
                    }
                    char v = text_[pos_++];
                    if (v == ']') break;
                    // A backslash makes the next byte literal, which also covers "\]". A backslash
                    // as the last byte of the text is kept, and the next turn of the loop reports
                    // the value as never closed.
                    if (v == '\\' && !at_end()) v = text_[pos_++];
                    value.text += v;
                }
                property.values.push_back(std::move(value));
                skip_space();
            }
            // A name with no '[' after it fails here, with the place at the byte after the name
            // and any spaces that follow it.
            if (property.values.empty()) {
                problem = {{pos_, number}, "property " + property.name + " has no value"};
                return false;
            }
            node.properties.push_back(std::move(property));
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// A value as a message shows it: on one line, control bytes as \xNN, and
// cut after 24 bytes.
std::string shown_value(const std::string& value) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The cut counts bytes, not characters, so it can fall inside a multi-byte UTF-8 sequence.
        // Bytes of 0x80 and above pass through unescaped.
        if (i == 24) return out + "...";
        unsigned char u = static_cast<unsigned char>(value[i]);
        if (u < 0x20 || u == 0x7f) {
            out += std::string("\\x") + hex[u >> 4] + hex[u & 15];
        } else {
            out += value[i];
        }
    }
    return out;
}

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A whole non-negative number of at most four digits; -1 otherwise.
int small_number(const std::string& s) {
    std::string t = trimmed(s);
    // The limit of four digits keeps n far below int overflow. A sign or a decimal point fails, so
    // "+5", "-1" and "2.0" all give -1, while " 19 " gives 19.
    if (t.empty() || t.size() > 4) return -1;
    int n = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Lower case gives 0..25 and capitals give 26..51. Since boards stop at 25 lines, a capital always
// leads to the "off the board" problem in point().
int coordinate(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 26;
    return -1;
}

// The properties of the main line turned into a Record.
class Meaning {
  public:
    Meaning(Record& record, Problem& problem) : record_(record), problem_(problem) {}

    // The root is read on its own first, so the board size is known before any point is checked.
    // Then every node, the root included, is read for set-up, moves and PL. SZ, KM, HA, RE and GM
    // are read only from the root.
    bool read(const std::vector<Node>& nodes) {
        if (nodes.empty()) return fail({0, -1}, "the game has no node");
        if (!read_root(nodes.front())) return false;
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            if (!read_node(nodes[n], static_cast<int>(n))) return false;
        }
        return true;
    }

  private:
    bool fail(Place place, std::string what) {
        problem_ = {place, std::move(what)};
        return false;
    }

    bool read_root(const Node& root) {
        for (const Property& p : root.properties) {
            // Only the first value of each root property is used; the place counts as node 0.
            Place place{p.values.front().byte, 0};
            const std::string& v = p.values.front().text;
            // A missing GM passes; GM[2] or a non-number GM fails.
            if (p.name == "GM" && small_number(v) != 1) {
                return fail(place, "GM[" + shown_value(v) + "]: not a game of Go (GM[1])");
            } else if (p.name == "SZ") {
                std::string t = trimmed(v);
                std::size_t colon = t.find(':');
                if (colon != std::string::npos) {
                    // "19:19" is accepted as 19, and "19:13" fails. When both halves are not
                    // numbers, both give -1, so the second test is what rejects them.
                    if (small_number(t.substr(0, colon)) != small_number(t.substr(colon + 1)) ||
                        small_number(t.substr(0, colon)) < 0)
                        return fail(place,
                                    "SZ[" + shown_value(v) + "]: only square boards are drawn");
                    t = t.substr(0, colon);
                }
                int size = small_number(t);
                if (size < 0) return fail(place, "SZ[" + shown_value(v) + "]: not a board size");
                if (size < 2 || size > max_size)
                    return fail(place,
                                "SZ[" + shown_value(v) + "]: boards of 2 to 25 lines are drawn");
                record_.size = size;
            } else if (p.name == "KM") {
                std::string t = trimmed(v);
                char* end = nullptr;
                std::strtod(t.c_str(), &end);
                // strtod must use up the whole trimmed text, so "6.5" passes and "6.5 pts" fails.
                // The komi is kept as text, as written.
                if (t.empty() || end != t.c_str() + t.size() || t.size() > 12)
                    return fail(place, "KM[" + shown_value(v) + "]: not a number");
                record_.komi = t;
            } else if (p.name == "HA") {
                int handicap = small_number(v);
                if (handicap < 0) return fail(place, "HA[" + shown_value(v) + "]: not a number");
                record_.handicap = handicap;
            } else if (p.name == "RE") {
                record_.result = trimmed(v);  // shown as written; it changes no stone
            }
        }
        return true;
    }

    // One point value ("dd"); false (with the problem set) when it is not one.
    bool point(const Value& value, int node, Point& out) {
        const std::string& t = value.text;
        Place place{value.byte, node};
        if (t.size() != 2)
            return fail(place, "[" + shown_value(t) + "] is not a point (two letters, as [dd])");
        int column = coordinate(t[0]), row = coordinate(t[1]);
        if (column < 0 || row < 0)
            return fail(place, "[" + shown_value(t) + "] is not a point (two letters, as [dd])");
        if (column >= record_.size || row >= record_.size)
            return fail(place, "[" + shown_value(t) + "] is off the " +
                                   std::to_string(record_.size) + "x" +
                                   std::to_string(record_.size) + " board");
        out = {column + 1, record_.size - row};
        return true;
    }

    bool read_node(const Node& node, int number) {
        // Set-up first, then the move, then whose turn: the order the
        // properties mean, whatever order they are written in.
        for (const char* name : {"AE", "AB", "AW"}) {
            // The second letter picks the colour, and AE's 'E' gives none.
            Colour colour = name[1] == 'B'   ? Colour::black
                            : name[1] == 'W' ? Colour::white
                                             : Colour::none;
            for (const Property& p : node.properties) {
                if (p.name != name) continue;
                for (const Value& v : p.values) {
                    if (!setup(v, number, colour)) return false;
                }
            }
        }
        const Property* move = nullptr;
        for (const Property& p : node.properties) {
            if (p.name != "B" && p.name != "W") continue;
            // Both B and W in one node, or the same one repeated, gives this fault at the second
            // property.
            if (move) return fail({p.byte, number}, "two moves in one node");
            move = &p;
        }
        if (move) {
            // values[1] exists here because the parser never keeps a property without a value.
            if (move->values.size() != 1)
                return fail({move->values[1].byte, number}, "a move with more than one point");
            const Value& v = move->values.front();
            Event event;
            event.kind = Event::Kind::move;
            event.colour = move->name == "B" ? Colour::black : Colour::white;
            event.place = {v.byte, number};
            std::string t = trimmed(v.text);
            // On boards larger than 19, "tt" (column and row 19) is a real point and goes through
            // point().
            bool pass = t.empty() || (t == "tt" && record_.size <= 19);
            if (!pass && !point(v, number, event.point)) return false;
            record_.events.push_back(event);
        }
        // Each PL property becomes its own to_play event, after the move of the same node. Only
        // B/b/1 and W/w/2 are accepted.
        for (const Property& p : node.properties) {
            if (p.name != "PL") continue;
            std::string t = trimmed(p.values.front().text);
            Event event;
            event.kind = Event::Kind::to_play;
            event.place = {p.values.front().byte, number};
            if (t == "B" || t == "b" || t == "1") event.colour = Colour::black;
            if (t == "W" || t == "w" || t == "2") event.colour = Colour::white;
            if (event.colour == Colour::none)
                return fail(event.place, "PL[" + shown_value(t) + "]: not B or W");
            record_.events.push_back(event);
        }
        return true;
    }

    bool setup(const Value& value, int node, Colour colour) {
        Event event;
        event.kind = Event::Kind::setup;
        event.colour = colour;
        event.place = {value.byte, node};
        std::size_t colon = value.text.find(':');
        if (colon == std::string::npos) {
            if (!point(value, node, event.point)) return false;
            record_.events.push_back(event);
            return true;
        }
        // A rectangle "aa:cc": every point between the two corners.
        Value first{value.text.substr(0, colon), value.byte};
        Value second{value.text.substr(colon + 1), value.byte};
        Point a, b;
        if (!point(first, node, a) || !point(second, node, b)) return false;
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
                event.point = {x, y};
                record_.events.push_back(event);
            }
        }
        return true;
    }

    Record& record_;
    Problem& problem_;
};

}  // namespace

bool read_sgf(std::string_view text, Record& record, Problem& problem) {
    // The record is reset first, so after a false return it holds only what was read before the
    // fault.
    record = Record{};
    std::vector<Node> nodes;
    if (!Syntax(text).read(nodes, problem)) return false;
    return Meaning(record, problem).read(nodes);
}

}  // namespace goboard
