// SPDX-License-Identifier: MIT
// A child program for "exec:" lines in the Windows tests: connects to
// HOST:PORT and relays its standard input to the connection and the
// connection to its standard output, byte for byte, until either side ends.
//
//   tcp_relay.exe HOST PORT
//
// With it, a program whose line is "exec:tcp_relay.exe 127.0.0.1 PORT" plays
// a peer that listens on PORT: the game runs through the exec: line's pipes.
#include <winsock2.h>
//
#include <ws2tcpip.h>
//
#include <windows.h>

#include <cstdio>
#include <thread>

namespace {

void input_to_connection(SOCKET connection) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        if (send(connection, buffer, static_cast<int>(got), 0) != static_cast<int>(got)) break;
    }
    shutdown(connection, SD_SEND);  // our input ended: so does what we send
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tcp_relay HOST PORT\n");
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* address = nullptr;
    if (getaddrinfo(argv[1], argv[2], &hints, &address) != 0) return 2;
    SOCKET connection = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (connection == INVALID_SOCKET ||
        connect(connection, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0) {
        std::fprintf(stderr, "tcp_relay: cannot connect to %s:%s\n", argv[1], argv[2]);
        return 1;
    }
    freeaddrinfo(address);

    // The input side runs on its own; the process ends when the peer closes.
    std::thread(input_to_connection, connection).detach();
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[512];
    int got = 0;
    while ((got = recv(connection, buffer, sizeof buffer, 0)) > 0) {
        DWORD written = 0;
        if (!WriteFile(output, buffer, static_cast<DWORD>(got), &written, nullptr)) break;
    }
    closesocket(connection);
    WSACleanup();
    ExitProcess(0);  // the input thread may still wait in ReadFile
}
