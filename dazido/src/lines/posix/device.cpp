// SPDX-License-Identifier: MIT
// Serial devices and pseudo-terminals: opened without becoming our
// controlling terminal, and set to raw 8N1 with no flow control. Raw matters
// even on a pty: the packet start byte 0x03 is the interrupt character of a
// cooked terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "../lines.h"
#include "fd_line.h"

namespace dazido {

namespace {

struct Speed {
    long baud;
    speed_t code;
};

const Speed speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

bool speed_code(long baud, speed_t& code) {
    for (const auto& s : speeds) {
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    }
    return false;
}

}  // namespace

bool supported_baud(long baud) {
    speed_t code;
    return speed_code(baud, code);
}

std::string default_device(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

std::unique_ptr<Transport> open_device(const std::string& path, long baud, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + system_error(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        ::close(fd);
        error = path + ": not a serial device";
        return nullptr;
    }
    if (::isatty(fd)) {
        termios mode{};
        speed_t code = B9600;
        speed_code(baud, code);
        if (::tcgetattr(fd, &mode) != 0) {
            error = path + ": " + system_error(errno);
            ::close(fd);
            return nullptr;
        }
        ::cfmakeraw(&mode);                  // no line editing, echo, signals or translation
        mode.c_cflag |= CLOCAL | CREAD;      // ignore modem lines, enable the receiver
        mode.c_cflag &= ~(CSTOPB | PARENB);  // 1 stop bit, no parity (8 bits from cfmakeraw)
        mode.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);               // no hardware flow control
        mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);  // nor software
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
        ::cfsetispeed(&mode, code);
        ::cfsetospeed(&mode, code);
        int set;
        do {  // a signal may interrupt it; the settings are then not yet made
            set = ::tcsetattr(fd, TCSANOW, &mode);
        } while (set != 0 && errno == EINTR);
        if (set != 0) {
            error = path + ": " + system_error(errno);
            ::close(fd);
            return nullptr;
        }
        // Whatever waits in the line was meant for an earlier game (a resend
        // into a line the other side has left): it is not ours to read.
        ::tcflush(fd, TCIOFLUSH);
    }
    return std::make_unique<FdLine>(fd, false, path);
}

}  // namespace dazido
