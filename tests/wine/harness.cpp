// SPDX-License-Identifier: MIT
// The console harness: runs the Windows program in a console of its own,
// types at it by writing key events into the console's input, reads what it
// writes to standard output, and checks the dialogue against a case file.
//
//   harness.exe CASE_FILE LAYOUT_ROOT WORK_ROOT
//
// LAYOUT_ROOT holds one folder per layout: gocomtest.exe, with or without a
// dazido.dll beside it. Each case runs in WORK_ROOT\<case name>, emptied
// first; that folder is the program's current directory.
//
// Case file, one directive per line; '#' starts a comment line; TEXT is a
// double-quoted string with C escapes (\n \r \t \\ \" \xHH) and \{NAME},
// one of the program's texts from tests/support/dialogue.h (\{port_prompt}
// is the port prompt), so the dialogue is written down in one place:
//
//   layout NAME          the program from LAYOUT_ROOT\NAME (before start)
//   env NAME=VALUE       set in the program's environment (before start);
//                        %OTHER% in VALUE is replaced by that variable's value
//   free-port NAME       set NAME to a TCP port on 127.0.0.1 that is free now
//                        (from GOCOMTEST_TEST_PORTS=FIRST-LAST when set)
//   stdin TEXT           standard input from a file with this text for the
//                        next start; by default standard input is the console
//   mode HEX             console input mode before start (default 0x7)
//   dll-in-cwd NAME      copy LAYOUT_ROOT\NAME\dazido.dll into the work folder
//   linux                the next start runs the Linux program instead (the
//                        host build's gocomtest with the real libdazido.so,
//                        started by linux-peer.sh with no terminal); needs
//                        "stdin"; its output has LF line ends, "exit" waits
//                        for its output to close
//   start                start the program
//   start detached       start it with no console at all (DETACHED_PROCESS);
//                        needs "stdin"
//   expect TEXT          wait until standard output shows TEXT after the
//                        previous match
//   type TEXT            key presses and releases for each character
//   key NAME             one key: enter esc f1 alt-bracket up ctrl-z ctrl-c
//   keyups N             N releases of the "a" key (events that are no keystroke)
//   mouse N              N mouse-move events
//   taken                wait until the console holds no key press any more
//                        (the program's keyboard poll has taken them all)
//   touch FILE           create FILE in the work folder
//   mode-is HEX          the console input mode is HEX now
//   screen TEXT          the console screen shows TEXT (the echo of typing)
//   exit                 wait for the program to end
//   stderr TEXT          after the program's end, its standard error shows TEXT
//   output               the whole standard output, one TEXT per line up to
//                        "end"; line ends "\n" are compared as CR LF
//   log                  the stand-in library's log (STANDIN_LOG), one call
//                        per line up to "end"; checked after exit
//   wine-log             TEXT patterns up to "end", '*' matching any run of
//                        characters: each matches a whole line of Wine's own
//                        debug output, in this order, other lines between
//                        them; with "env WINEDEBUG=+relay", the Windows calls
//                        the program makes. Checked after exit. The file is
//                        named by GOCOMTEST_WINE_LOG (run-case.sh sets it)
//
// A second program, the peer, is driven by the same directives with "peer-"
// in front (peer-start, peer-expect, peer-exit, peer-output): it runs in a
// console of its own, so it needs "stdin" before peer-start, and no key
// reaches it. "env" applies to whichever program is started next.
//
// Every wait gives up after 20 seconds. On failure the transcript so far, the
// log and the programs' standard error are printed and the exit code is 1.
//
// The console: a harness started without one (under Wine with no terminal,
// as in CI) starts a copy of itself with CREATE_NO_WINDOW, which gives the
// copy a new console without a window, and passes its exit code on.
// winsock2.h must come before windows.h.
#include <winsock2.h>
//
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialogue.h"
#include "own_console.h"

namespace {

constexpr DWORD wait_ms = 20000;

// --- Failure reporting ----------------------------------------------------------

std::string visible(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Wine's own debug output, written by the Unix side of every Wine process.
std::string wine_log_path() {
    const char* path = std::getenv("GOCOMTEST_WINE_LOG");
    return path ? path : "";
}

// The program's standard output is in text mode: each line end is CR LF.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// --- Case file --------------------------------------------------------------------

struct Directive {
    int line = 0;
    std::string word;
    std::string argument;            // raw rest of the line
    std::vector<std::string> block;  // lines of an output or log block
};

// The program's texts by their names in dialogue.h, for \{NAME} in a TEXT.
const std::string* dialogue_text(const std::string& name) {
    static const std::pair<const char*, const std::string*> texts[] = {
        {"banner", &dialogue::banner},
        {"no_library", &dialogue::no_library},
        {"port_prompt", &dialogue::port_prompt},
        {"initcom_error", &dialogue::initcom_error},
        {"colour_prompt", &dialogue::colour_prompt},
        {"my_colour", &dialogue::my_colour},
        {"newgame_timeout", &dialogue::newgame_timeout},
        {"game_starts", &dialogue::game_starts},
        {"step", &dialogue::step},
        {"x_prompt", &dialogue::x_prompt},
        {"y_prompt", &dialogue::y_prompt},
        {"received", &dialogue::received},
        {"sendxy_timeout", &dialogue::sendxy_timeout},
        {"end_of_game", &dialogue::end_of_game},
    };
    for (const auto& text : texts)
        if (name == text.first) return text.second;
    return nullptr;
}

bool unquote(const std::string& raw, std::string* out) {
    std::size_t i = raw.find_first_not_of(" \t");
    if (i == std::string::npos || raw[i] != '"') return false;
    out->clear();
    for (++i; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"') return raw.find_first_not_of(" \t", i + 1) == std::string::npos;
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (++i == raw.size()) return false;
        switch (raw[i]) {
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case 't':
                *out += '\t';
                break;
            case '\\':
                *out += '\\';
                break;
            case '"':
                *out += '"';
                break;
            case '{': {
                std::size_t close = raw.find('}', i);
                if (close == std::string::npos) return false;
                const std::string* text = dialogue_text(raw.substr(i + 1, close - i - 1));
                if (!text) return false;
                *out += *text;
                i = close;
                break;
            }
            case 'x': {
                if (i + 2 >= raw.size()) return false;
                *out += static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return false;  // no closing quote
}

std::string trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool parse_case(const std::string& path, std::vector<Directive>* directives, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    Directive* open_block = nullptr;
    while (std::getline(in, line)) {
        ++number;
        std::string text = trim(line);
        if (open_block) {
            if (text == "end") {
                open_block = nullptr;
            } else {
                open_block->block.push_back(text);
            }
            continue;
        }
        if (text.empty() || text[0] == '#') continue;
        Directive directive;
        directive.line = number;
        std::size_t space = text.find_first_of(" \t");
        directive.word = text.substr(0, space);
        directive.argument = space == std::string::npos ? "" : trim(text.substr(space));
        directives->push_back(directive);
        std::string word = directive.word;
        if (word.compare(0, 5, "peer-") == 0) word.erase(0, 5);
        if (word == "output" || word == "log" || word == "wine-log")
            open_block = &directives->back();
    }
    if (open_block) {
        *error = path + ": block without \"end\"";
        return false;
    }
    return true;
}

// %NAME% replaced by the variable's value, as the Windows shell does.
std::string expand(const std::string& text) {
    char expanded[2048];
    DWORD length = ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof expanded);
    return length > 0 && length <= sizeof expanded ? std::string(expanded) : text;
}

// The ports "free-port" may choose from: GOCOMTEST_TEST_PORTS=FIRST-LAST, or
// {0, 0} for any port the system gives.
std::pair<int, int> port_range() {
    const char* range = std::getenv("GOCOMTEST_TEST_PORTS");
    int first = 0, last = 0;
    if (!range || std::sscanf(range, "%d-%d", &first, &last) != 2 || first < 1 || last > 65535 ||
        first > last)
        return {0, 0};
    return {first, last};
}

// Whether `port` (0: one the system picks) can be bound on 127.0.0.1 now;
// the port bound in *bound.
bool bindable(int port, int* bound) {
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    int size = sizeof address;
    bool ok = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (ok) *bound = ntohs(address.sin_port);
    closesocket(probe);
    return ok;
}

// A TCP port on 127.0.0.1 that nothing listens on at this moment, from the
// range when there is one (starting at a point that differs from one process
// to the next, so that cases run side by side seldom pick the same).
int free_tcp_port(std::pair<int, int> range) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    int port = -1;
    if (range.first == 0) {
        if (!bindable(0, &port)) port = -1;
    } else {
        int span = range.second - range.first + 1;
        int start = static_cast<int>((GetCurrentProcessId() * 7919u + GetTickCount()) % span);
        for (int i = 0; i < span && port < 0; ++i) {
            int bound = 0;
            if (bindable(range.first + (start + i) % span, &bound)) port = bound;
        }
    }
    WSACleanup();
    return port;
}

// --- Key events -------------------------------------------------------------------

INPUT_RECORD key_record(bool down, WORD vk, WORD scan, char character, DWORD control) {
    INPUT_RECORD record;
    ZeroMemory(&record, sizeof record);
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = vk;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.uChar.AsciiChar = character;
    record.Event.KeyEvent.dwControlKeyState = control;
    return record;
}

void press(std::vector<INPUT_RECORD>* records, WORD vk, WORD scan, char character, DWORD control) {
    records->push_back(key_record(true, vk, scan, character, control));
    records->push_back(key_record(false, vk, scan, character, control));
}

// A character as the US keyboard types it: key, scan code, Shift.
void press_character(std::vector<INPUT_RECORD>* records, char character) {
    SHORT scan_result = VkKeyScanA(character);
    WORD vk = static_cast<WORD>(scan_result & 0xff);
    DWORD control = (scan_result & 0x100) ? SHIFT_PRESSED : 0;
    WORD scan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    if (scan_result == -1) vk = 0, scan = 0;  // no key for it: the character alone
    press(records, vk, scan, character, control);
}

bool named_key(const std::string& name, std::vector<INPUT_RECORD>* records) {
    if (name == "enter") {
        press(records, VK_RETURN, 0x1c, '\r', 0);
    } else if (name == "esc") {
        press(records, VK_ESCAPE, 0x01, 0x1b, 0);
    } else if (name == "f1") {
        press(records, VK_F1, 0x3b, 0, 0);
    } else if (name == "up") {
        press(records, VK_UP, 0x48, 0, ENHANCED_KEY);
    } else if (name == "ctrl-z") {
        records->push_back(key_record(true, VK_CONTROL, 0x1d, 0, LEFT_CTRL_PRESSED));
        press(records, 'Z', 0x2c, 0x1a, LEFT_CTRL_PRESSED);
        records->push_back(key_record(false, VK_CONTROL, 0x1d, 0, 0));
    } else if (name == "ctrl-c") {
        records->push_back(key_record(true, VK_CONTROL, 0x1d, 0, LEFT_CTRL_PRESSED));
        press(records, 'C', 0x2e, 0x03, LEFT_CTRL_PRESSED);
        records->push_back(key_record(false, VK_CONTROL, 0x1d, 0, 0));
    } else if (name == "alt-bracket") {
        // Alt held with "]", reported without a character.
        records->push_back(key_record(true, VK_MENU, 0x38, 0, LEFT_ALT_PRESSED));
        press(records, VK_OEM_6, 0x1b, 0, LEFT_ALT_PRESSED);
        records->push_back(key_record(false, VK_MENU, 0x38, 0, 0));
    } else {
        return false;
    }
    return true;
}

// --- A started program ----------------------------------------------------------

// What a program wrote to standard output, collected by a reader thread.
struct Stream {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    bool closed = false;
    bool abandoned = false;  // set by the Child: a reader that polls stops
};

// One program started by the harness: its process, and its standard output
// collected by a thread.
//
// A Linux program (the host build's gocomtest) is started through Wine too:
// Wine runs a Linux executable named to CreateProcess as a Unix process, but
// gives it none of the standard handles passed, and the process handle it
// returns does not follow that process. So linux-peer.sh starts it with its
// standard streams on files in the work folder (NAME.stdin, NAME.stdout,
// NAME.stderr) and writes NAME.exit when it has ended; the reader follows
// NAME.stdout until then. Its line ends are bare LF.
class Child {
  public:
    ~Child() { stop(); }

    // Starts `program` (its command line `command`) in `folder` with the
    // given standard input and error; `flags` are CreateProcess's
    // (CREATE_NO_WINDOW: a console of its own). With a `linux_name`, the
    // program is the Linux starter and its output the file of that name.
    bool start(const std::string& program, const std::string& command, const std::string& folder,
               HANDLE input, HANDLE error, DWORD flags, const std::string& linux_name,
               std::string* failure);
    // Waits until the output shows `text` after the previous match; "\n" in
    // `text` stands for the program's line end.
    bool expect(const std::string& text, std::string* failure);
    bool wait_for_exit(std::string* failure);
    bool started() const { return started_; }
    bool exited() const { return exited_; }
    std::string output() const {
        std::lock_guard<std::mutex> lock(stream_->mutex);
        return stream_->text;
    }
    // The program's line ends for a text written with "\n".
    std::string line_ends(const std::string& text) const;
    // Ends the program if it still runs.
    void stop();

  private:
    void read_pipe(HANDLE pipe);
    void follow_file(const std::string& output, const std::string& exit_marker);

    PROCESS_INFORMATION process_{};
    bool started_ = false;
    bool exited_ = false;
    bool linux_ = false;
    std::thread reader_;
    std::shared_ptr<Stream> stream_ = std::make_shared<Stream>();
    std::size_t matched_ = 0;  // output before this offset is matched already
};

bool Child::start(const std::string& program, const std::string& command_line,
                  const std::string& folder, HANDLE input, HANDLE error, DWORD flags,
                  const std::string& linux_name, std::string* failure) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inheritable, 0)) {
        *failure = "CreatePipe failed";
        return false;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out_write;
    startup.hStdError = error;
    std::string command = command_line;
    BOOL created = CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, flags,
                                  nullptr, folder.c_str(), &startup, &process_);
    DWORD error_code = GetLastError();
    CloseHandle(out_write);  // the child holds the only write end now
    if (!created) {
        CloseHandle(out_read);
        *failure = "cannot start " + program + ", error " + std::to_string(error_code);
        return false;
    }
    started_ = true;
    linux_ = !linux_name.empty();
    if (linux_) {
        CloseHandle(out_read);
        reader_ = std::thread(&Child::follow_file, this, folder + "\\" + linux_name + ".stdout",
                              folder + "\\" + linux_name + ".exit");
    } else {
        reader_ = std::thread(&Child::read_pipe, this, out_read);
    }
    return true;
}

void Child::read_pipe(HANDLE pipe) {
    std::shared_ptr<Stream> stream = stream_;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        stream->text.append(buffer, got);
        stream->changed.notify_all();
    }
    CloseHandle(pipe);
    std::lock_guard<std::mutex> lock(stream->mutex);
    stream->closed = true;
    stream->changed.notify_all();
}

// Follows a file that another process writes, until the exit marker exists
// and everything before it has been read, or the Child gives up.
void Child::follow_file(const std::string& output, const std::string& exit_marker) {
    std::shared_ptr<Stream> stream = stream_;
    HANDLE file = INVALID_HANDLE_VALUE;
    char buffer[4096];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            if (stream->abandoned) break;
        }
        // Looked at before reading: whatever was written before the marker
        // is then read below.
        bool ended = GetFileAttributesA(exit_marker.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (file == INVALID_HANDLE_VALUE)
            file = CreateFileA(output.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        bool any = false;
        while (file != INVALID_HANDLE_VALUE &&
               ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> lock(stream->mutex);
            stream->text.append(buffer, got);
            stream->changed.notify_all();
            any = true;
        }
        if (ended && !any) break;
        if (!any) Sleep(10);
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    std::lock_guard<std::mutex> lock(stream->mutex);
    stream->closed = true;
    stream->changed.notify_all();
}

std::string Child::line_ends(const std::string& text) const {
    return linux_ ? text : with_crlf(text);
}

bool Child::expect(const std::string& plain_text, std::string* failure) {
    if (!started_) {
        *failure = "not started";
        return false;
    }
    std::string text = line_ends(plain_text);
    std::unique_lock<std::mutex> lock(stream_->mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        std::size_t found = stream_->text.find(text, matched_);
        if (found != std::string::npos) {
            matched_ = found + text.size();
            return true;
        }
        if (stream_->closed) {
            *failure = "the program ended without writing \"" + visible(text) + "\"";
            return false;
        }
        if (stream_->changed.wait_until(lock, deadline) == std::cv_status::timeout &&
            stream_->text.find(text, matched_) == std::string::npos) {
            *failure = "no \"" + visible(text) + "\" within 20 s";
            return false;
        }
    }
}

bool Child::wait_for_exit(std::string* failure) {
    if (!started_) {
        *failure = "the program was never started";
        return false;
    }
    if (!exited_ && linux_) {
        std::unique_lock<std::mutex> lock(stream_->mutex);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        if (!stream_->changed.wait_until(lock, deadline, [this] { return stream_->closed; })) {
            *failure = "the Linux program did not end within 20 s (no .exit file)";
            return false;
        }
    } else if (!exited_ && WaitForSingleObject(process_.hProcess, wait_ms) != WAIT_OBJECT_0) {
        *failure = "the program did not end within 20 s";
        return false;
    }
    exited_ = true;
    if (reader_.joinable()) reader_.join();
    return true;
}

void Child::stop() {
    if (started_ && !exited_) {
        if (linux_) {
            // Out of reach from here: linux-peer.sh ends it after a while.
            std::lock_guard<std::mutex> lock(stream_->mutex);
            stream_->abandoned = true;
        } else {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 5000);
        }
        exited_ = true;
    }
    if (reader_.joinable()) reader_.join();
    if (started_) {
        if (process_.hProcess) CloseHandle(process_.hProcess);
        if (process_.hThread) CloseHandle(process_.hThread);
        started_ = false;
    }
}

// --- The case -----------------------------------------------------------------------

class Harness {
  public:
    Harness(HANDLE console_in, std::string layout_root, std::string work)
        : console_in_(console_in), layout_root_(std::move(layout_root)), work_(std::move(work)) {}

    bool run(const std::vector<Directive>& directives);
    const std::string& failure() const { return failure_; }
    void report() const;

  private:
    bool step(const Directive& directive);
    bool start(Child* child, const std::string& name, DWORD flags);
    bool exited(Child* child) { return child->exited() || child->wait_for_exit(&failure_); }
    bool wait_until_taken();
    bool write_input(const std::vector<INPUT_RECORD>& records);
    bool check_screen(const std::string& text);
    bool check_output(const Child& child, const std::vector<std::string>& lines);
    bool check_log(const std::vector<std::string>& lines);
    bool check_wine_log(const std::vector<std::string>& patterns);
    bool fail(const std::string& why) {
        failure_ = why;
        return false;
    }

    HANDLE console_in_;
    std::string layout_root_;
    std::string work_;
    std::string layout_ = "full";
    std::string stdin_text_;
    bool stdin_from_file_ = false;
    bool linux_next_ = false;
    std::string log_path_;
    Child program_;
    Child peer_;
    std::string failure_;
};

bool Harness::run(const std::vector<Directive>& directives) {
    for (const Directive& directive : directives) {
        if (!step(directive)) {
            failure_ = "line " + std::to_string(directive.line) + " (" + directive.word + " " +
                       directive.argument + "): " + failure_;
            return false;
        }
    }
    if (program_.started() && !exited(&program_)) return false;
    if (peer_.started() && !exited(&peer_)) return false;
    return true;
}

bool Harness::step(const Directive& d) {
    const std::string& word = d.word;
    std::string text;
    bool quoted = unquote(d.argument, &text);
    bool for_peer = word.compare(0, 5, "peer-") == 0;
    Child* child = for_peer ? &peer_ : &program_;
    std::string action = for_peer ? word.substr(5) : word;

    if (action == "layout") {
        layout_ = d.argument;
    } else if (action == "env") {
        std::size_t equals = d.argument.find('=');
        if (equals == std::string::npos) return fail("expected NAME=VALUE");
        std::string name = d.argument.substr(0, equals);
        std::string value = expand(d.argument.substr(equals + 1));
        SetEnvironmentVariableA(name.c_str(), value.c_str());
        if (name == "STANDIN_LOG") log_path_ = work_ + "\\" + value;
    } else if (action == "stdin") {
        if (!quoted) return fail("expected a quoted text");
        stdin_text_ = text;
        stdin_from_file_ = true;
    } else if (action == "mode" || action == "mode-is") {
        DWORD wanted = static_cast<DWORD>(std::strtoul(d.argument.c_str(), nullptr, 16));
        if (action == "mode") {
            if (!SetConsoleMode(console_in_, wanted)) return fail("SetConsoleMode failed");
        } else {
            DWORD mode = 0;
            if (!GetConsoleMode(console_in_, &mode)) return fail("GetConsoleMode failed");
            if (mode != wanted) {
                char message[80];
                std::snprintf(message, sizeof message, "console mode is 0x%lx, expected 0x%lx",
                              static_cast<unsigned long>(mode), static_cast<unsigned long>(wanted));
                return fail(message);
            }
        }
    } else if (action == "linux") {
        linux_next_ = true;
    } else if (action == "free-port") {
        int port = free_tcp_port(port_range());
        if (port <= 0) return fail("no free TCP port on 127.0.0.1");
        SetEnvironmentVariableA(d.argument.c_str(), std::to_string(port).c_str());
    } else if (action == "dll-in-cwd") {
        std::string from = layout_root_ + "\\" + d.argument + "\\dazido.dll";
        std::string to = work_ + "\\dazido.dll";
        if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) return fail("cannot copy " + from);
    } else if (action == "start") {
        // The peer gets a console of its own, so that its keyboard poll
        // never takes the keys typed at the program.
        DWORD flags = for_peer ? CREATE_NO_WINDOW : 0;
        if (d.argument == "detached") flags = DETACHED_PROCESS;
        return start(child, for_peer ? "peer" : "program", flags);
    } else if (action == "expect") {
        if (!quoted) return fail("expected a quoted text");
        return child->expect(text, &failure_);
    } else if (action == "type") {
        if (!quoted) return fail("expected a quoted text");
        std::vector<INPUT_RECORD> records;
        for (char c : text) press_character(&records, c);
        return write_input(records);
    } else if (action == "key") {
        std::vector<INPUT_RECORD> records;
        if (!named_key(d.argument, &records)) return fail("unknown key");
        return write_input(records);
    } else if (action == "keyups" || action == "mouse") {
        long count = std::strtol(d.argument.c_str(), nullptr, 10);
        std::vector<INPUT_RECORD> records;
        for (long i = 0; i < count; ++i) {
            if (action == "keyups") {
                records.push_back(key_record(false, 'A', 0x1e, 'a', 0));
            } else {
                INPUT_RECORD record;
                ZeroMemory(&record, sizeof record);
                record.EventType = MOUSE_EVENT;
                record.Event.MouseEvent.dwMousePosition.X = static_cast<SHORT>(i % 80);
                record.Event.MouseEvent.dwMousePosition.Y = static_cast<SHORT>(i % 25);
                record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
                records.push_back(record);
            }
        }
        return write_input(records);
    } else if (action == "taken") {
        return wait_until_taken();
    } else if (action == "touch") {
        std::ofstream((work_ + "\\" + d.argument).c_str()) << "go\n";
    } else if (action == "screen") {
        if (!quoted) return fail("expected a quoted text");
        return check_screen(text);
    } else if (action == "stderr") {
        if (!quoted) return fail("expected a quoted text");
        if (!exited(child)) return false;
        std::string errors = read_file(work_ + "\\" + (for_peer ? "peer" : "program") + ".stderr");
        if (errors.find(text) == std::string::npos)
            return fail("standard error does not show \"" + visible(text) + "\"");
    } else if (action == "exit") {
        return exited(child);
    } else if (action == "output") {
        return exited(child) && check_output(*child, d.block);
    } else if (action == "log") {
        return exited(&program_) && check_log(d.block);
    } else if (action == "wine-log") {
        return exited(&program_) && check_wine_log(d.block);
    } else {
        return fail("unknown directive");
    }
    return true;
}

bool Harness::start(Child* child, const std::string& name, DWORD flags) {
    std::string program = layout_root_ + "\\" + layout_ + "\\gocomtest.exe";
    std::string command = "\"" + program + "\"";
    bool linux_program = linux_next_;
    linux_next_ = false;
    if (linux_program) {
        // The Linux program, through its starter script (a Unix path, run by
        // the Unix shell: Wine starts a Linux executable as it is).
        const char* starter = std::getenv("GOCOMTEST_LINUX_STARTER");
        if (!starter || !std::getenv("GOCOMTEST_LINUX_PROGRAM"))
            return fail("no Linux program (GOCOMTEST_LINUX_STARTER, GOCOMTEST_LINUX_PROGRAM)");
        if (!stdin_from_file_)
            return fail("the Linux program needs its standard input from a file");
        program = "Z:\\bin\\sh";
        command = std::string("sh \"") + starter + "\" " + name;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    std::string error_path = work_ + "\\" + name + ".stderr";
    HANDLE error = CreateFileA(error_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                               CREATE_ALWAYS, 0, nullptr);
    HANDLE input = console_in_;
    HANDLE input_file = INVALID_HANDLE_VALUE;
    if (stdin_from_file_) {
        std::string path = work_ + "\\" + name + ".stdin";
        std::ofstream(path.c_str(), std::ios::binary) << stdin_text_;
        input_file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable,
                                 OPEN_EXISTING, 0, nullptr);
        if (input_file == INVALID_HANDLE_VALUE) return fail("cannot open " + path);
        input = input_file;
    } else if (flags != 0) {
        return fail("a program without this console needs its standard input from a file");
    }
    bool started = child->start(program, command, work_, input, error, flags,
                                linux_program ? name : std::string(), &failure_);
    if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
    if (input_file != INVALID_HANDLE_VALUE) CloseHandle(input_file);
    stdin_from_file_ = false;  // each start names its own
    return started;
}

bool Harness::wait_until_taken() {
    DWORD deadline = GetTickCount() + wait_ms;
    std::vector<INPUT_RECORD> records;
    for (;;) {
        DWORD count = 0;
        if (!GetNumberOfConsoleInputEvents(console_in_, &count)) return fail("cannot count events");
        bool key_down_pending = false;
        if (count > 0) {
            records.resize(count);
            DWORD got = 0;
            if (!PeekConsoleInputA(console_in_, records.data(), count, &got))
                return fail("peek failed");
            for (DWORD i = 0; i < got; ++i) {
                if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown)
                    key_down_pending = true;
            }
        }
        if (!key_down_pending) return true;
        if (static_cast<LONG>(GetTickCount() - deadline) >= 0)
            return fail("key presses still pending after 20 s");
        Sleep(5);
    }
}

bool Harness::write_input(const std::vector<INPUT_RECORD>& records) {
    std::size_t done = 0;
    while (done < records.size()) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(records.size() - done, 512));
        if (!WriteConsoleInputA(console_in_, records.data() + done, chunk, &written) ||
            written == 0)
            return fail("WriteConsoleInputA failed, error " + std::to_string(GetLastError()));
        done += written;
    }
    return true;
}

bool Harness::check_screen(const std::string& text) {
    HANDLE screen =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return fail("cannot open CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    std::string rows;
    if (GetConsoleScreenBufferInfo(screen, &info)) {
        std::vector<char> row(static_cast<std::size_t>(info.dwSize.X));
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD got = 0;
            COORD at{0, y};
            if (!ReadConsoleOutputCharacterA(screen, row.data(), static_cast<DWORD>(row.size()), at,
                                             &got))
                break;
            rows += trim(std::string(row.data(), got)) + "\n";
        }
    }
    CloseHandle(screen);
    if (rows.find(text) != std::string::npos) return true;
    return fail("the screen does not show \"" + visible(text) + "\"; it shows:\n" + trim(rows));
}

bool Harness::check_output(const Child& child, const std::vector<std::string>& lines) {
    std::string expected;
    for (const std::string& line : lines) {
        std::string text;
        if (!unquote(line, &text)) return fail("output lines must be quoted texts: " + line);
        expected += child.line_ends(text);
    }
    if (child.output() == expected) return true;
    return fail("standard output differs; expected:\n" + visible(expected));
}

bool Harness::check_log(const std::vector<std::string>& lines) {
    std::string expected;
    for (const std::string& line : lines) expected += line + "\n";
    std::string actual;
    for (char c : read_file(log_path_)) {
        if (c != '\r') actual += c;
    }
    if (actual == expected) return true;
    return fail("the library's log differs; expected:\n" + expected + "actual:\n" + actual);
}

// Whole-text match with '*' for any run of characters.
bool glob_match(const char* pattern, const char* text) {
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') {
        for (const char* rest = text;; ++rest) {
            if (glob_match(pattern + 1, rest)) return true;
            if (*rest == '\0') return false;
        }
    }
    return *pattern == *text && glob_match(pattern + 1, text + 1);
}

bool Harness::check_wine_log(const std::vector<std::string>& patterns) {
    if (wine_log_path().empty()) return fail("GOCOMTEST_WINE_LOG is not set");
    std::istringstream errors(read_file(wine_log_path()));
    std::string line;
    for (const std::string& quoted : patterns) {
        std::string pattern;
        if (!unquote(quoted, &pattern)) return fail("patterns must be quoted texts: " + quoted);
        bool found = false;
        while (!found && std::getline(errors, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            found = glob_match(pattern.c_str(), line.c_str());
        }
        if (!found) return fail("no line of Wine's log matches \"" + pattern + "\" (in order)");
    }
    return true;
}

void Harness::report() const {
    std::printf("--- standard output of the program:\n%s\n", visible(program_.output()).c_str());
    if (peer_.started())
        std::printf("--- standard output of the peer:\n%s\n", visible(peer_.output()).c_str());
    if (!log_path_.empty()) std::printf("--- library log:\n%s", read_file(log_path_).c_str());
    for (const char* name : {"program", "peer"}) {
        std::string errors = read_file(work_ + "\\" + name + ".stderr");
        if (!errors.empty()) std::printf("--- standard error of the %s:\n%s", name, errors.c_str());
    }
    std::string wine_log = wine_log_path().empty() ? "" : read_file(wine_log_path());
    if (wine_log.size() > 4000) wine_log = "...\n" + wine_log.substr(wine_log.size() - 4000);
    if (!wine_log.empty()) std::printf("--- Wine's log, its end:\n%s", wine_log.c_str());
}

// --- Set-up -----------------------------------------------------------------------

void empty_folder(const std::string& folder) {
    CreateDirectoryA(folder.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string case_name(const std::string& path) {
    std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

BOOL WINAPI survive_interrupt(DWORD) { return TRUE; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: harness CASE_FILE LAYOUT_ROOT WORK_ROOT\n");
        return 2;
    }
    // Always a console of our own: a fresh one per case, whatever started us.
    if (!in_own_console()) return run_in_own_console();

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE console_in =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    if (console_in == INVALID_HANDLE_VALUE) {
        std::printf("harness: no console even in a new one, error %lu\n",
                    static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    // Ctrl+C typed at the program goes to every process of the console; the
    // harness stays. A handler, not SetConsoleCtrlHandler(nullptr, TRUE),
    // whose "ignore" flag the program would inherit.
    SetConsoleCtrlHandler(survive_interrupt, TRUE);
    FlushConsoleInputBuffer(console_in);
    SetConsoleMode(console_in, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);

    std::vector<Directive> directives;
    std::string error;
    if (!parse_case(argv[1], &directives, &error)) {
        std::printf("harness: %s\n", error.c_str());
        return 2;
    }
    std::string name = case_name(argv[1]);
    std::string work = std::string(argv[3]) + "\\" + name;
    CreateDirectoryA(argv[3], nullptr);
    empty_folder(work);

    Harness harness(console_in, argv[2], work);
    bool passed = harness.run(directives);
    if (!passed) {
        std::printf("FAIL %s: %s\n", name.c_str(), harness.failure().c_str());
        harness.report();
    } else {
        std::printf("PASS %s\n", name.c_str());
    }
    std::fflush(stdout);
    return passed ? 0 : 1;
}
