// SPDX-License-Identifier: MIT
// A GTP engine in a child process, spoken to as a GTP controller speaks:
// commands on its standard input, responses read from its standard output
// (up to the empty line that ends each). Its standard error goes to a file.
// The child is ended by its destructor if it still runs.
#ifndef GOCOMTEST_TESTS_GTP_CHILD_H
#define GOCOMTEST_TESTS_GTP_CHILD_H

#include <sys/types.h>

#include <string>
#include <vector>

struct GtpResponse {
    bool answered = false;  // false: no response came in time, or the output ended
    bool success = false;   // '=' rather than '?'
    std::string id;         // the digits after '=' or '?'
    std::string text;       // the rest, lines joined by '\n'
};

class GtpChild {
  public:
    // argv[0] is the program's path; `env` is NAME=VALUE added to (or
    // replacing) ours; the child's standard error is appended to
    // `stderr_path` ("" : /dev/null).
    GtpChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& stderr_path);
    ~GtpChild();
    GtpChild(const GtpChild&) = delete;
    GtpChild& operator=(const GtpChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Writes `bytes` to the child's standard input as they are.
    bool write(const std::string& bytes);
    // The next response, waiting at most `timeout_ms`.
    GtpResponse read_response(int timeout_ms);
    // A command line (a line feed is added) and its response.
    GtpResponse ask(const std::string& command, int timeout_ms = 10000);

    // Ends the child's standard input.
    void close_input();
    // Stops reading the child's standard output (its writes then fail), as
    // a controller that has gone.
    void close_output();
    // Waits for the child to end; false after `timeout_ms`. Its wait status
    // is then status().
    bool wait_exit(int timeout_ms);
    int status() const { return status_; }
    // Every byte the child wrote to its standard output so far.
    const std::string& output() const { return output_; }

  private:
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int in_ = -1;   // the child's standard input
    int out_ = -1;  // the child's standard output
    std::string output_;
    std::size_t consumed_ = 0;  // bytes of output_ already read as responses
    bool reaped_ = false;
    int status_ = 0;
};

#endif
