// SPDX-License-Identifier: MIT
// Around the real program in a pseudo-terminal: see program_harness.h.
#include "program_harness.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace hardening {

const std::string program = GOCOMTEST_BIN;
const std::string fault_peer = FAULT_PEER;

// The program finds the real library through its run path. A sanitizer
// build cannot: the sanitizer's runtime makes the dlopen call on the
// program's behalf, and the loader then searches the runtime's run path, not
// the program's. There the library's folder is named outright.
std::string library_path_setting() {
#ifdef SANITIZED_BUILD
    return "LD_LIBRARY_PATH=" DAZIDO_LIB_DIR;
#else
    return "LD_LIBRARY_PATH=";
#endif
}

// --- Processes ----------------------------------------------------------------

// Live (not zombie) processes of session `sid`, as "pid command" lines. The
// program leads its own session in the pty, and every process it starts
// stays in that session unless it leaves on purpose.
std::vector<std::string> live_processes_of_session(pid_t sid) {
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::size_t close_paren = text.rfind(')');
        if (close_paren == std::string::npos) continue;
        std::istringstream fields(text.substr(close_paren + 2));
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0;
        fields >> state >> ppid >> pgrp >> session;
        if (session == sid && state != 'Z')
            found.push_back(std::to_string(pid) + " " + text.substr(0, close_paren + 1));
    }
    closedir(proc);
    return found;
}

// Resident memory of a process in KiB, or -1.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

bool wait_for_file(const std::string& path, PtySession& session, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    while (access(path.c_str(), F_OK) != 0) {
        if (now_ms() > deadline) return false;
        session.pump(20);  // keep reading the screen meanwhile
    }
    return true;
}

pid_t read_pid(const std::string& path) {
    std::ifstream file(path);
    long pid = 0;
    file >> pid;
    return static_cast<pid_t>(pid);
}

pid_t start_fault_peer(const std::string& line, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {fault_peer, line};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    return pid;
}

// A peer on TCP: fault_peer started by the test, accepting on a loopback port
// chosen by the system. The test ends and reaps it in any case.
TcpPeer::TcpPeer(const std::vector<std::string>& args) {
    int port = 0;
    int listener = test_os::listen_on_loopback(port);
    if (listener < 0) return;
    // The peer inherits the listener across exec.
    fcntl(listener, F_SETFD, 0);
    port_ = port;
    pid_ = start_fault_peer("listen-fd:" + std::to_string(listener), args);
    close(listener);
}

TcpPeer::~TcpPeer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

SerialPeer::SerialPeer(const std::vector<std::string>& args) {
    char name[256] = {0};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    // The test holds a slave descriptor for the whole test (the master would
    // read EIO while no slave is open) but the peer must not.
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    device_ = name;
    pid_ = start_fault_peer("fd:" + std::to_string(master_), args);
}

SerialPeer::~SerialPeer() {
    kill_peer();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

void SerialPeer::kill_peer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace hardening
