// SPDX-License-Identifier: MIT
// The files the library writes: the game record, replaced whole after each
// move, and the trace, appended to.
#ifndef DAZIDO_FILES_H
#define DAZIDO_FILES_H

#include <cstdio>
#include <string>

namespace dazido {

// Replacing a file whole: the new text goes into a temporary file beside the
// old one (`temporary_beside`), is made durable (`flush_to_disk`), and is then
// renamed over it (`replace_file`), so that a reader, a crash, a power cut or
// a full disk never meets a file cut short.

// A name for the temporary file beside `path`, unique to this process.
std::string temporary_beside(const std::string& path);

// Hands what was written to `file` (already flushed from its buffer) to the
// disk. False, with errno set, when the system reports a failure.
bool flush_to_disk(std::FILE* file);

// Renames `from` over `to` in one step (on Windows, replacing `to`). False
// with `error` (the system's words) when it cannot; `from` is then left.
bool replace_file(const std::string& from, const std::string& to, std::string& error);

// Opens `path` to append to, creating it, without ever waiting: a FIFO that
// nobody reads is refused (opening it would wait for a reader, and the game
// with it). Null with `error` (what went wrong, in words) when it cannot.
std::FILE* open_to_append(const std::string& path, std::string& error);

}  // namespace dazido

#endif
