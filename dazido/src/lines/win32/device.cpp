// SPDX-License-Identifier: MIT
// Serial ports on Windows: COM<n> opened as \\.\COM<n> (the form that works
// for every port number), set to 8N1 with no flow control. Each read sets the
// port's time-outs so that ReadFile returns as soon as one byte is there, or
// after the caller's wait with nothing.
#include <windows.h>

#include "../lines.h"
#include "system_error.h"

namespace dazido {

namespace {

const long speeds[] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400,
                       19200, 38400, 57600, 115200, 128000, 230400, 460800, 921600};

class SerialLine : public Transport {
  public:
    SerialLine(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    ~SerialLine() override { SerialLine::close(); }

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        if (handle_ == INVALID_HANDLE_VALUE) return gone("the line is closed");
        if (timeout_ms != current_timeout_) {
            // MAXDWORD, MAXDWORD, n: return at the first byte, or after n ms.
            COMMTIMEOUTS t{};
            t.ReadIntervalTimeout = MAXDWORD;
            t.ReadTotalTimeoutMultiplier = timeout_ms > 0 ? MAXDWORD : 0;
            t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout_ms);
            t.WriteTotalTimeoutConstant = 5000;
            if (!SetCommTimeouts(handle_, &t))
                return gone(name_ + ": " + windows_error(GetLastError()));
            current_timeout_ = timeout_ms;
        }
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr))
            return gone(name_ + ": " + windows_error(GetLastError()));
        return static_cast<long>(got);
    }

    bool write(const std::uint8_t* data, std::size_t size) override {
        if (handle_ == INVALID_HANDLE_VALUE) return refuse("the line is closed");
        DWORD put = 0;
        if (!WriteFile(handle_, data, static_cast<DWORD>(size), &put, nullptr))
            return refuse(name_ + ": " + windows_error(GetLastError()));
        if (put != size) return refuse(name_ + ": the line accepts no more bytes");
        return true;
    }

    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    long gone(const std::string& reason) {
        if (error_.empty()) error_ = reason;
        return -1;
    }
    bool refuse(const std::string& reason) {
        gone(reason);
        return false;
    }

    HANDLE handle_;
    std::string name_;
    int current_timeout_ = -1;
};

}  // namespace

bool supported_baud(long baud) {
    for (long s : speeds)
        if (s == baud) return true;
    return false;
}

std::string default_device(int port) { return "COM" + std::to_string(port); }

std::unique_ptr<Transport> open_device(const std::string& path, long baud, std::string& error) {
    // "COM12" needs the device namespace; a path given that way is kept.
    std::string device = path.compare(0, 4, "\\\\.\\") == 0 ? path : "\\\\.\\" + path;
    HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = path + ": " + windows_error(GetLastError());
        return nullptr;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        error = path + ": not a serial port (" + windows_error(GetLastError()) + ")";
        CloseHandle(handle);
        return nullptr;
    }
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;  // no hardware flow control
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;  // nor XON/XOFF
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;  // keep 0x00 bytes: they start packets
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;  // tell the peer we are there
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(handle, &dcb)) {
        error = path + ": " + windows_error(GetLastError());
        CloseHandle(handle);
        return nullptr;
    }
    // Whatever waits in the line was meant for an earlier game.
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return std::make_unique<SerialLine>(handle, path);
}

}  // namespace dazido
