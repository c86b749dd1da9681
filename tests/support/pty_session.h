// SPDX-License-Identifier: MIT
// Runs a program in a pseudo-terminal the way a person would use it: keys are
// typed into the terminal and the screen's bytes are read back. The child gets
// the pty as its controlling terminal, so /dev/tty works in it even when the
// test itself has no terminal (as in CI).
#ifndef GOCOMTEST_TESTS_PTY_SESSION_H
#define GOCOMTEST_TESTS_PTY_SESSION_H

#include <sys/types.h>

#include <string>
#include <vector>

struct PtyOptions {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // NAME=VALUE, added to (or replacing) ours
    std::string stdin_path;         // when set, standard input comes from this file
    std::string stdout_path;        // when set, standard output goes into this file (made anew)
    std::string cwd;                // when set, the child starts here
    std::vector<int> closed;        // descriptors (0, 1, 2) the child starts without
    unsigned short rows = 24;
    unsigned short columns = 80;
};

class PtySession {
  public:
    explicit PtySession(const PtyOptions& options);
    ~PtySession();  // ends the child if it still runs
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int master_fd() const { return master_; }
    const std::string& slave_name() const { return slave_name_; }

    // Writes bytes into the terminal, as if typed.
    void type(const std::string& keys);
    // Reads the screen until `text` has appeared at least `count` times since
    // the start; false after `timeout_ms` or when the child has ended first.
    bool wait_for(const std::string& text, int timeout_ms = 10000, int count = 1);
    // Reads whatever arrives during `ms` milliseconds.
    void pump(int ms);
    // Waits for the child to end; false after `timeout_ms`. The status is
    // then exit_status() (as waitpid gives it).
    bool wait_exit(int timeout_ms = 10000);
    int exit_status() const { return status_; }
    bool exited() const { return reaped_; }

    // Every byte the terminal has shown so far.
    const std::string& output() const { return output_; }

  private:
    // Reads what is available within `timeout_ms`; false at end of output.
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    std::string slave_name_;
    std::string output_;
    bool reaped_ = false;
    bool eof_ = false;
    int status_ = 0;
};

// The number of times `needle` occurs in `haystack`.
int count_occurrences(const std::string& haystack, const std::string& needle);

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::string& path);

// A fresh empty directory under the test temporary folder.
std::string make_temp_dir(const std::string& tag);

// How many processes of process group `group` are alive (from /proc; -1
// without it). Zombies, dead but not yet reaped by whoever adopted them, do
// not count.
int alive_in_group(long group);
// Waits up to `ms` for group `group` to have no living member; how many are
// left then.
int left_in_group(long group, int ms = 3000);

#endif
