// SPDX-License-Identifier: MIT
// The SGF reader in two steps: the syntax (game trees, nodes, properties,
// values) gives the nodes of the main line one by one, with the byte offset
// of every value; the properties that decide the position are read from each
// node as it comes, so that no more than one node is held at a time.
#include "sgf_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "coordinates.h"

namespace rules {

namespace {

constexpr int max_size = 25;

struct Value {
    std::string text;
    std::size_t byte = 0;  // offset of the '[' that opens it
};

struct Property {
    std::string name;
    std::size_t byte = 0;
    std::vector<Value> values;
};

// One node. Its properties are kept between nodes and reused, so that a
// long record of short nodes is read without an allocation per node.
struct Node {
    std::size_t byte = 0;  // offset of its ';'
    std::vector<Property> slots;
    std::size_t count = 0;  // slots in use

    const Property* begin() const { return slots.data(); }
    const Property* end() const { return slots.data() + count; }
    void clear() { count = 0; }
    Property& add() {
        if (count == slots.size()) slots.emplace_back();
        Property& p = slots[count++];
        p.name.clear();
        p.values.clear();
        return p;
    }
};

// What is done with each node of the main line (numbered from the root, 0)
// as it is read; false (with the problem set) stops the reading.
class NodeHandler {
  public:
    virtual ~NodeHandler() = default;
    virtual bool node(const Node& node, int number) = 0;
};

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

    bool read(NodeHandler& handler, Problem& problem) {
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
        Node node;
        int main_nodes = 0;
        for (;;) {
            skip_space();
            if (at_end()) {
                problem = {{pos_, -1}, "the record ends before its last ')' (cut short?)"};
                return false;
            }
            char c = text_[pos_];
            if (c == '(') {
                bool main = open.empty() || (open.back().main && !open.back().branched);
                if (!open.empty() && main) open.back().branched = true;
                open.push_back({main, false});
                ++pos_;
            } else if (c == ')') {
                open.pop_back();
                ++pos_;
                if (open.empty()) return true;
            } else if (c == ';' && !open.empty()) {
                bool on_main = open.back().main && !open.back().branched;
                node.clear();
                node.byte = pos_++;
                int number = on_main ? main_nodes : -1;
                if (!read_properties(node, number, problem)) return false;
                if (on_main) {
                    ++main_nodes;
                    if (!handler.node(node, number)) return false;
                }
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
            if (at_end()) return true;  // the caller reports the missing ')'
            char c = text_[pos_];
            if (!std::isalpha(static_cast<unsigned char>(c))) return true;
            Property& property = node.add();
            property.byte = pos_;
            while (!at_end() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) {
                if (std::isupper(static_cast<unsigned char>(text_[pos_])))
                    property.name += text_[pos_];
                ++pos_;
            }
            if (property.name.empty()) {
                problem = {{property.byte, number}, "a property name without capital letters"};
                return false;
            }
            skip_space();
            if (at_end()) {
                problem = {{property.byte, number},
                           "the record ends at property " + property.name +
                               ", before its value (cut short?)"};
                return false;
            }
            while (!at_end() && text_[pos_] == '[') {
                Value value;
                value.byte = pos_++;
                for (;;) {
                    if (at_end()) {
                        problem = {{value.byte, number},
                                   "the value of " + property.name + " is never closed by ']'"};
                        return false;
                    }
                    // The bytes up to the next ']' or '\\' go in at once.
                    std::size_t stop = text_.find_first_of("]\\", pos_);
                    if (stop == std::string_view::npos) stop = text_.size();
                    value.text.append(text_.data() + pos_, stop - pos_);
                    pos_ = stop;
                    if (at_end()) continue;
                    char v = text_[pos_++];
                    if (v == ']') break;
                    if (!at_end()) value.text += text_[pos_++];  // the escaped byte
                }
                property.values.push_back(std::move(value));
                skip_space();
            }
            if (property.values.empty()) {
                problem = {{pos_, number}, "property " + property.name + " has no value"};
                return false;
            }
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

// Whether `t` is a decimal number as a komi is written ("6.5", "-3", "0").
bool number_text(const std::string& t) {
    if (t.empty() || t.size() > 12) return false;
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    // strtod also takes "inf", "nan" and hexadecimal; a komi is none of them.
    return end == t.c_str() + t.size() && t.find_first_not_of("+-.0123456789") == std::string::npos;
}

// A whole non-negative number of at most four digits; -1 otherwise.
int small_number(const std::string& s) {
    std::string t = trimmed(s);
    if (t.empty() || t.size() > 4) return -1;
    int n = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The properties of the main line turned into a Record.
class Meaning : public NodeHandler {
  public:
    Meaning(Record& record, Problem& problem, EventSink* sink)
        : record_(record), problem_(problem), sink_(sink) {}

    bool node(const Node& node, int number) override {
        if (number == 0 && !read_root(node)) return false;
        return read_node(node, number);
    }

  private:
    bool fail(Place place, std::string what) {
        problem_ = {place, std::move(what)};
        return false;
    }

    bool add(const Event& event) {
        if (!sink_) {
            record_.events.push_back(event);
            return true;
        }
        return sink_->take(record_, event, problem_);
    }

    void warn(Place place, std::string what) {
        record_.warnings.push_back({place, std::move(what)});
    }

    bool read_root(const Node& root) {
        for (const Property& p : root) {
            Place place{p.values.front().byte, 0};
            const std::string& v = p.values.front().text;
            if (p.name == "GM" && small_number(v) != 1) {
                return fail(place, "GM[" + shown_value(v) + "]: not a game of Go (GM[1])");
            } else if (p.name == "SZ") {
                std::string t = trimmed(v);
                std::size_t colon = t.find(':');
                if (colon != std::string::npos) {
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
                // The komi changes no stone: one that does not read is left
                // out, and a decimal comma is read as the point it means.
                std::string t = trimmed(v);
                std::replace(t.begin(), t.end(), ',', '.');
                if (number_text(t)) {
                    record_.komi = t;
                    if (t != trimmed(v)) warn(place, "KM[" + shown_value(v) + "]: read as " + t);
                } else {
                    warn(place, "KM[" + shown_value(v) + "]: not a number; no komi shown");
                }
            } else if (p.name == "RE") {
                record_.result = trimmed(v);
            } else if (p.name == "HA") {
                int handicap = small_number(v);
                if (handicap < 0) {
                    warn(place, "HA[" + shown_value(v) + "]: not a number; no handicap shown");
                } else {
                    record_.handicap = handicap;
                }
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
        int column = sgf_coordinate(t[0]), row = sgf_coordinate(t[1]);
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
            Colour colour = name[1] == 'B'   ? Colour::black
                            : name[1] == 'W' ? Colour::white
                                             : Colour::none;
            for (const Property& p : node) {
                if (p.name != name) continue;
                for (const Value& v : p.values) {
                    if (!setup(v, number, colour)) return false;
                }
            }
        }
        const Property* move = nullptr;
        for (const Property& p : node) {
            if (p.name != "B" && p.name != "W") continue;
            if (move) return fail({p.byte, number}, "two moves in one node");
            move = &p;
        }
        if (move) {
            if (move->values.size() != 1)
                return fail({move->values[1].byte, number}, "a move with more than one point");
            const Value& v = move->values.front();
            Event event;
            event.kind = Event::Kind::move;
            event.colour = move->name == "B" ? Colour::black : Colour::white;
            event.place = {v.byte, number};
            std::string t = trimmed(v.text);
            bool pass = t.empty() || (t == "tt" && record_.size <= 19);
            if (!pass && !point(v, number, event.point)) return false;
            if (!add(event)) return false;
        }
        for (const Property& p : node) {
            if (p.name != "PL") continue;
            std::string t = trimmed(p.values.front().text);
            Event event;
            event.kind = Event::Kind::to_play;
            event.place = {p.values.front().byte, number};
            if (t == "B" || t == "b" || t == "1") event.colour = Colour::black;
            if (t == "W" || t == "w" || t == "2") event.colour = Colour::white;
            if (event.colour == Colour::none)
                return fail(event.place, "PL[" + shown_value(t) + "]: not B or W");
            if (!add(event)) return false;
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
            return add(event);
        }
        // A rectangle "aa:cc": every point between the two corners.
        Value first{value.text.substr(0, colon), value.byte};
        Value second{value.text.substr(colon + 1), value.byte};
        Point a, b;
        if (!point(first, node, a) || !point(second, node, b)) return false;
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
                event.point = {x, y};
                if (!add(event)) return false;
            }
        }
        return true;
    }

    Record& record_;
    Problem& problem_;
    EventSink* sink_;  // null: the events go into record_.events
};

bool read_main_line(std::string_view text, Record& record, Problem& problem, EventSink* sink) {
    record = Record{};
    Meaning meaning(record, problem, sink);
    return Syntax(text).read(meaning, problem);
}

// The CA[] of the root node, read by the syntax; stops after the root.
class RootCharset : public NodeHandler {
  public:
    bool node(const Node& node, int) override {
        for (const Property& p : node) {
            if (p.name == "CA") charset = trimmed(p.values.front().text);
        }
        return false;
    }
    std::string charset;
};

}  // namespace

bool read_sgf(std::string_view text, Record& record, Problem& problem) {
    return read_main_line(text, record, problem, nullptr);
}

bool read_sgf(std::string_view text, Record& record, Problem& problem, EventSink& sink) {
    return read_main_line(text, record, problem, &sink);
}

std::string declared_charset(std::string_view text) {
    RootCharset root;
    Problem ignored;
    Syntax(text).read(root, ignored);
    if (!root.charset.empty()) return root.charset;
    // A root that does not read as ASCII (a two-byte character ending in ']'
    // or '\\' before its CA) is searched for "CA[" itself.
    for (std::size_t at = text.find("CA["); at != std::string_view::npos;
         at = text.find("CA[", at + 1)) {
        if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))) continue;
        const std::size_t close = text.find(']', at + 3);
        if (close == std::string_view::npos) return "";
        return trimmed(std::string(text.substr(at + 3, close - at - 3)));
    }
    return "";
}

}  // namespace rules
