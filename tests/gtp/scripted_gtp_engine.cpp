// SPDX-License-Identifier: MIT
// A scripted GTP engine for the tests: it plays moves from a list and, on
// demand, does what real engines do only now and then: resign, refuse a
// move, answer without ids or with the wrong one, chatter between responses,
// think for a long time, die, flood garbage, or not speak GTP at all.
//
//   scripted_gtp_engine [OPTION...]
//     --moves D4,Q16,...   genmove answers, in order (then "pass")
//     --resign-after N     the genmove after N moves answers "resign"
//     --refuse VERTEX      "play COLOUR VERTEX" gets "? illegal move"
//     --no-ids             answers carry no id
//     --wrong-id           answers carry the id plus one
//     --chatty             "#" comments, blank lines and CRLF around answers
//     --bytewise           answers written one byte at a time
//     --think MS           genmove answers after MS milliseconds
//     --wait MS            waits MS milliseconds before reading anything
//     --version TEXT       answer to protocol_version (default 2)
//     --lacks COMMAND      left out of list_commands
//     --stderr             a line on standard error for every command
//     --exit-on COMMAND    exits with status 3 when COMMAND arrives
//     --garbage-on COMMAND writes endless bytes when COMMAND arrives
//     --echo               not GTP: every line comes back as it went
//     --log FILE           every command received, one a line
//     --flood BYTES        on genmove, BYTES on standard error first (then
//                          "flooded" in the log)
//     --linger             keeps running after quit or the end of its input,
//                          as an engine that goes on thinking would
//     --pid-file FILE      "PID PGID" written there at the start
//     --final-score TEXT   final_score is listed and answered TEXT ("?TEXT":
//                          refused with TEXT)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::vector<std::string> moves;
    int resign_after = -1;
    std::string refuse;
    bool no_ids = false, wrong_id = false, chatty = false, bytewise = false, to_stderr = false;
    bool echo = false;
    int think_ms = 0, wait_ms = 0;
    std::string version = "2";
    std::string lacks, exit_on, garbage_on, log, pid_file, final_score;
    long flood = 0;
    bool linger = false;
};

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void put(const Options& o, const std::string& text) {
    if (!o.bytewise) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    for (char c : text) {
        std::fputc(c, stdout);
        std::fflush(stdout);
        pause(1);
    }
}

void answer(const Options& o, const std::string& id, bool ok, const std::string& text) {
    std::string head = ok ? "=" : "?";
    if (!o.no_ids && !id.empty())
        head += o.wrong_id ? std::to_string(std::atol(id.c_str()) + 1) : id;
    std::string reply = head + (text.empty() ? "" : " " + text) + "\n\n";
    if (o.chatty) {
        std::string crlf;
        for (char c : reply) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        reply = "# thinking about it\n\n  \n" + crlf + "\n# done\n";
    }
    put(o, reply);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--moves") {
            std::stringstream list(next());
            for (std::string m; std::getline(list, m, ',');) o.moves.push_back(m);
        } else if (a == "--resign-after")
            o.resign_after = std::atoi(next().c_str());
        else if (a == "--refuse")
            o.refuse = next();
        else if (a == "--no-ids")
            o.no_ids = true;
        else if (a == "--wrong-id")
            o.wrong_id = true;
        else if (a == "--chatty")
            o.chatty = true;
        else if (a == "--bytewise")
            o.bytewise = true;
        else if (a == "--think")
            o.think_ms = std::atoi(next().c_str());
        else if (a == "--wait")
            o.wait_ms = std::atoi(next().c_str());
        else if (a == "--version")
            o.version = next();
        else if (a == "--lacks")
            o.lacks = next();
        else if (a == "--stderr")
            o.to_stderr = true;
        else if (a == "--exit-on")
            o.exit_on = next();
        else if (a == "--garbage-on")
            o.garbage_on = next();
        else if (a == "--echo")
            o.echo = true;
        else if (a == "--log")
            o.log = next();
        else if (a == "--flood")
            o.flood = std::atol(next().c_str());
        else if (a == "--linger")
            o.linger = true;
        else if (a == "--pid-file")
            o.pid_file = next();
        else if (a == "--final-score")
            o.final_score = next();
    }
    if (!o.pid_file.empty()) {
        std::FILE* f = std::fopen(o.pid_file.c_str(), "w");
        if (f) {
            std::fprintf(f, "%ld %ld\n", static_cast<long>(::getpid()),
                         static_cast<long>(::getpgrp()));
            std::fclose(f);
        }
    }
    pause(o.wait_ms);
    std::FILE* log = o.log.empty() ? nullptr : std::fopen(o.log.c_str(), "a");
    std::size_t played = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (log) {
            std::fprintf(log, "%s\n", line.c_str());
            std::fflush(log);
        }
        if (o.echo) {
            put(o, line + "\n\n");
            continue;
        }
        std::istringstream words(line);
        std::string id, command;
        words >> id;
        if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) {
            words >> command;
        } else {
            command = id;
            id.clear();
        }
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        if (o.to_stderr) std::fprintf(stderr, "engine got %s\n", command.c_str());
        if (command == o.exit_on) return 3;
        if (command == o.garbage_on) {
            std::string junk(4096, 'x');
            for (std::size_t k = 0; k < junk.size(); k += 7) junk[k] = '\n';
            for (;;) put(o, junk);
        }
        if (command == "protocol_version") {
            answer(o, id, true, o.version);
        } else if (command == "name") {
            answer(o, id, true, "Scripted");
        } else if (command == "version") {
            answer(o, id, true, "0.1");
        } else if (command == "list_commands") {
            std::string list = "protocol_version\nname\nversion\nlist_commands\nquit";
            for (const char* c : {"boardsize", "clear_board", "komi", "play", "genmove"})
                if (o.lacks != c) list += std::string("\n") + c;
            if (!o.final_score.empty()) list += "\nfinal_score";
            answer(o, id, true, list);
        } else if (command == "final_score" && !o.final_score.empty()) {
            const bool refused = o.final_score[0] == '?';
            answer(o, id, !refused, refused ? o.final_score.substr(1) : o.final_score);
        } else if (command == "play") {
            bool refused = args.size() == 2 && args[1] == o.refuse;
            answer(o, id, !refused, refused ? "illegal move" : "");
        } else if (command == "genmove") {
            if (o.flood > 0) {
                const std::string chatter(99, 'e');
                for (long put = 0; put < o.flood; put += 100)
                    std::fprintf(stderr, "%s\n", chatter.c_str());
                std::fflush(stderr);
                if (log) {
                    std::fprintf(log, "flooded\n");
                    std::fflush(log);
                }
            }
            pause(o.think_ms);
            if (o.resign_after >= 0 && played == static_cast<std::size_t>(o.resign_after))
                answer(o, id, true, "resign");
            else
                answer(o, id, true, played < o.moves.size() ? o.moves[played] : "pass");
            ++played;
        } else if (command == "quit") {
            answer(o, id, true, "");
            break;
        } else if (command == "boardsize" || command == "clear_board" || command == "komi") {
            answer(o, id, true, "");
        } else {
            answer(o, id, false, "unknown command");
        }
    }
    while (o.linger) pause(1000);  // until a signal ends it
    return 0;
}
