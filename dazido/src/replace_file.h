// Replacing a file whole: the new text goes into a temporary file beside the
// old one, which is then renamed over it, so that a reader (or a crash, or a
// full disk) never meets a file cut short.
#ifndef DAZIDO_REPLACE_FILE_H
#define DAZIDO_REPLACE_FILE_H

#include <string>

namespace dazido {

// A name for the temporary file beside `path`, unique to this process.
std::string temporary_beside(const std::string& path);

// Renames `from` over `to` in one step (on Windows, replacing `to`). False
// with `error` (the system's words) when it cannot; `from` is then left.
bool replace_file(const std::string& from, const std::string& to, std::string& error);

}  // namespace dazido

#endif
