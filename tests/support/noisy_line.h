// SPDX-License-Identifier: MIT
// A noisy line for tests: a proxy between two byte streams that drops,
// corrupts, duplicates and delays bytes at given rates, from a seed. It runs
// on a thread of its own; each direction has its own random sequence.
//
// The noise model:
// - drop: the byte is not passed on;
// - corrupt: the byte is replaced by another value, chosen at random;
// - duplicate: the byte is passed on twice;
// - delay: each piece read is held for 0..max_delay_ms; order is kept, as on
//   any serial line or stream socket;
// - pace: with a baud rate, each direction carries one byte per 10 bit times
//   (start bit, 8 data bits, stop bit), as a serial line does: a byte arrives
//   whole, 10/baud seconds after the line was free to start it. The two
//   directions are paced independently (full duplex).
// Drops and corruptions can be kept at least `fault_spacing` bytes apart
// (the rates are raised to make up for it, so the long-run rates stay as
// given). A 4-byte packet with a 7-bit checksum is guaranteed to reveal one
// damaged byte, not two, so a test that demands exactly-once delivery of
// unaltered moves spaces the faults further apart than two packets.
//
// When one side closes its end, the proxy passes on what it still holds and
// then closes the other side's writing half, so a peer sees the end of the
// line as it would on a direct connection.
#ifndef GOCOMTEST_TESTS_NOISY_LINE_H
#define GOCOMTEST_TESTS_NOISY_LINE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct NoiseSettings {
    double drop_rate = 0;       // fraction of bytes removed
    double corrupt_rate = 0;    // fraction of bytes replaced by another value
    double duplicate_rate = 0;  // fraction of bytes passed on twice
    int max_delay_ms = 0;       // longest hold of one piece
    int fault_spacing = 0;      // fewest bytes between two drops or corruptions
    long baud = 0;              // 0: no pacing; else bits a second, 10 bits a byte
    std::uint64_t seed = 1;
};

struct NoiseCounts {
    std::uint64_t bytes_in = 0;   // bytes read from the sending side
    std::uint64_t bytes_out = 0;  // bytes written to the receiving side
    std::uint64_t dropped = 0;
    std::uint64_t corrupted = 0;
    std::uint64_t duplicated = 0;
};

class NoisyLine {
  public:
    // Joins the stream sockets `end_a` and `end_b` (the proxy's ends; the
    // parties hold the other ends) and starts passing bytes. Takes ownership
    // of both descriptors.
    NoisyLine(int end_a, int end_b, const NoiseSettings& settings);
    ~NoisyLine();  // stops and closes both ends
    NoisyLine(const NoisyLine&) = delete;
    NoisyLine& operator=(const NoisyLine&) = delete;

    NoiseCounts a_to_b() const;
    NoiseCounts b_to_a() const;

    // Stops passing bytes and closes both ends at once (the line is cut).
    void cut();

  private:
    void run();

    int ends_[2];
    NoiseSettings settings_;
    NoiseCounts counts_[2];
    mutable std::mutex counts_mutex_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

#endif
