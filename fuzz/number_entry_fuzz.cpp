// SPDX-License-Identifier: MIT
// Number entry against arbitrary standard input: a run of prompt_int calls on
// the in-memory platform, checked after every call against the independent
// model of the entry rules (entry_rules_model.h): each variable's value,
// input_failed, what reached standard output, and how often standard input
// was read (an entry after a failure must not read at all).
//
// Input layout, chosen so that seeds can be written by hand:
//   byte 0      the number of entries, 1 + byte % 16
//   the rest    standard input, cut into reads: a read ends after each line
//               feed, and at each 0x04 byte (not delivered); 0x04 right after
//               the end of a read delivers an empty read, the end of input
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "console/console.h"
#include "entry_rules_model.h"
#include "platform/memory/memory_platform.h"

namespace {

constexpr int variable_count = 4;
// Values no entry is likely to produce, so "left unchanged" shows.
constexpr std::int32_t start_values[variable_count] = {-77, 123456789, INT32_MIN + 5, 31};

std::deque<std::string> split_reads(const std::uint8_t* data, std::size_t size) {
    std::deque<std::string> reads;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x04) {
            reads.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(static_cast<char>(data[i]));
        if (data[i] == '\n') {
            reads.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) reads.push_back(current);
    return reads;
}

[[noreturn]] void disagree(const char* what, int entry, long long program, long long model) {
    std::fprintf(stderr, "number entry: %s differs after entry %d: program %lld, model %lld\n",
                 what, entry, program, model);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int entries = 1 + data[0] % 16;
    std::deque<std::string> reads = split_reads(data + 1, size - 1);

    memory = MemoryPlatform{};
    memory.stdin_reads = reads;
    reset_output();
    reset_number_entry();
    EntryRulesModel model(reads);

    std::int32_t program_values[variable_count];
    std::int32_t model_values[variable_count];
    for (int v = 0; v < variable_count; ++v) program_values[v] = model_values[v] = start_values[v];

    for (int entry = 0; entry < entries; ++entry) {
        const std::string prompt = "p" + std::to_string(entry) + ":";
        prompt_int(prompt.c_str(), &program_values[entry % variable_count]);
        model.entry(prompt, &model_values[entry % variable_count]);
        for (int v = 0; v < variable_count; ++v) {
            if (program_values[v] != model_values[v])
                disagree("a variable", entry, program_values[v], model_values[v]);
        }
        if (input_failed != model.failed())
            disagree("input_failed", entry, input_failed, model.failed());
        if (memory.stdin_read_count != model.reads_made())
            disagree("the number of reads", entry, memory.stdin_read_count, model.reads_made());
        if (memory.stdout_text != model.shown()) {
            std::fprintf(stderr, "shown: program \"%s\", model \"%s\"\n",
                         memory.stdout_text.c_str(), model.shown().c_str());
            disagree("standard output", entry, 0, 0);
        }
    }
    // Prompts left pending after a failure show in front of the next line.
    put_line("end");
    if (memory.stdout_text != model.shown() + model.pending() + "end\n") {
        std::fprintf(stderr, "final screen: program \"%s\", model \"%s%send\\n\"\n",
                     memory.stdout_text.c_str(), model.shown().c_str(), model.pending().c_str());
        disagree("the final screen", entries, 0, 0);
    }
    return 0;
}
