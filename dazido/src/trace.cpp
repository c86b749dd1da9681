// SPDX-License-Identifier: MIT
// The DAZIDO_TRACE file: one timed line per call, result and packet.
#include "trace.h"

#include "files.h"
#include "no_sigpipe.h"

namespace dazido {

bool Trace::open(const std::string& target, std::string& error) {
    // close() takes the mutex itself, so it must run before the lock below; std::mutex is not
    // recursive.
    close();
    std::lock_guard<std::mutex> hold(mutex_);
    // An empty target leaves the trace off and is not an error.
    if (target.empty()) return true;
    start_ = std::chrono::steady_clock::now();
    if (target == "stderr") {
        // Standard error is not owned, so close() never closes it.
        file_ = stderr;
        return true;
    }
    std::string why;
    file_ = open_to_append(target, why);
    if (!file_) {
        error = "DAZIDO_TRACE: " + target + ": " + why;
        return false;
    }
    owned_ = true;
    return true;
}

void Trace::close() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (file_ && owned_) std::fclose(file_);
    file_ = nullptr;
    owned_ = false;
}

void Trace::line(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!file_) return;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    without_sigpipe([&] {  // a trace on a pipe nobody reads is lost, not the host
        // Seconds with three decimals, padded to nine columns, e.g. "    0.104"; the flush puts
        // each line out at once.
        std::fprintf(file_, "%9.3f %s\n", seconds, text.c_str());
        std::fflush(file_);
    });
}

void Trace::on_packet(bool outgoing, const Bytes4& bytes, const std::string& note) {
    if (!file_) return;
    std::string text = outgoing ? "-> " : "<- ";
    text += hex(bytes);
    // The two low bits of the first byte are shown as s and a: 0x03 gives "s=1 a=1".
    text += (bytes[0] & 1) ? "  s=1" : "  s=0";
    text += (bytes[0] & 2) ? " a=1  " : " a=0  ";
    line(text + note);
}

}  // namespace dazido
