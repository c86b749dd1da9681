// SPDX-License-Identifier: MIT
// What the hardening tests need around the real program in a pseudo-terminal:
// the terminal's settings (terminal_settings.h), the processes of the
// program's session, its memory, the peer's marker files, and a peer on TCP.
#ifndef GOCOMTEST_TESTS_HARDENING_PROGRAM_HARNESS_H
#define GOCOMTEST_TESTS_HARDENING_PROGRAM_HARNESS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "pty_session.h"
#include "terminal_settings.h"  // settings_of, fresh_settings
#include "vocabulary.h"

namespace hardening {

extern const std::string program;     // the real gocomtest
extern const std::string fault_peer;  // the peer that fails on cue

// The LD_LIBRARY_PATH setting that makes the program load the real library.
std::string library_path_setting();

// Live (not zombie) processes of session `sid`, as "pid (command)" lines. The
// program leads its own session in the pty, and every process it starts
// stays in that session unless it leaves on purpose.
std::vector<std::string> live_processes_of_session(pid_t sid);

// Resident memory of a process in KiB, or -1.
long resident_kib(pid_t pid);

// Waits for `path` to exist, reading the session's screen meanwhile.
bool wait_for_file(const std::string& path, PtySession& session, int timeout_ms);

// The process id written in `path`, or 0.
pid_t read_pid(const std::string& path);

// Starts fault_peer with `line` (how it reaches its line, e.g. "fd:5") and
// then `args`; the child's process id, or -1.
pid_t start_fault_peer(const std::string& line, const std::vector<std::string>& args);

// A peer on TCP: fault_peer with `args`, accepting on a loopback port the
// system chose. Ended and reaped when this goes.
class TcpPeer {
  public:
    explicit TcpPeer(const std::vector<std::string>& args);
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    int port_ = 0;
    pid_t pid_ = -1;
};

// The far end of a serial line: a pseudo-terminal whose slave side the
// program opens by name, with fault_peer (given `args`) on the master side.
// Killing the peer leaves the line open and silent, as a plugged-in wire
// whose far end's program has gone.
class SerialPeer {
  public:
    explicit SerialPeer(const std::vector<std::string>& args);
    ~SerialPeer();
    SerialPeer(const SerialPeer&) = delete;
    SerialPeer& operator=(const SerialPeer&) = delete;

    const std::string& device() const { return device_; }
    pid_t pid() const { return pid_; }
    // Kills the peer's program and reaps it; the line stays open.
    void kill_peer();

  private:
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::string device_;
};

}  // namespace hardening

#endif
