// SPDX-License-Identifier: MIT
#include "charset.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>

#include "sgf_reader.h"

namespace goboard {

namespace {

// The encodings a Go player meets, by the names records give them, and
// what iconv reads them as. The supersets read what their subsets wrote:
// CP932 (Shift_JIS with '\' as the backslash, not the yen sign, as SGF
// writers mean it), GB18030 (GB2312, GBK), CP949 (EUC-KR).
struct Encoding {
    const char* names;  // upper case, separated by spaces
    const char* iconv;  // nullptr: UTF-8 already, nothing to convert
};

const Encoding encodings[] = {
    {"UTF-8 UTF8 US-ASCII ASCII", nullptr},
    {"SHIFT_JIS SHIFT-JIS SJIS CP932 WINDOWS-31J MS_KANJI X-SJIS", "CP932"},
    {"EUC-JP EUCJP EUC_JP", "EUC-JP"},
    {"GB2312 GBK CP936 EUC-CN GB18030", "GB18030"},
    {"EUC-KR EUCKR EUC_KR CP949 UHC KS_C_5601-1987", "CP949"},
    {"ISO-8859-1 ISO8859-1 ISO_8859-1 LATIN1 LATIN-1", "ISO-8859-1"},
};

const Encoding* encoding_named(const std::string& name) {
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Encoding& e : encodings) {
        const std::string names = std::string(" ") + e.names + " ";
        if (!upper.empty() && upper.find(' ') == std::string::npos &&
            names.find(" " + upper + " ") != std::string::npos)
            return &e;
    }
    return nullptr;
}

// The name as a message shows it: printable ASCII only, cut after 24 bytes.
std::string shown(const std::string& name) {
    std::string out;
    for (char c : name.substr(0, 24)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return name.size() > 24 ? out + "..." : out;
}

}  // namespace

bool record_to_utf8(std::string& text, std::string& error) {
    const std::string declared = rules::declared_charset(text);
    if (declared.empty()) return true;  // bytes as they are, as before CA[] existed
    const Encoding* encoding = encoding_named(declared);
    if (!encoding) {
        error = "CA[" + shown(declared) +
                "]: an encoding goboard does not read (it reads UTF-8, Shift_JIS, EUC-JP, "
                "GB2312/GBK, EUC-KR and ISO-8859-1)";
        return false;
    }
    if (!encoding->iconv) return true;
    iconv_t cd = iconv_open("UTF-8", encoding->iconv);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = "CA[" + shown(declared) + "]: this system cannot convert " + encoding->iconv;
        return false;
    }
    std::string out(text.size() * 2 + 16, '\0');
    char* in = text.data();
    std::size_t in_left = text.size();
    std::size_t done = 0;
    bool ok = true;
    while (in_left > 0) {
        char* to = out.data() + done;
        std::size_t to_left = out.size() - done;
        std::size_t n = iconv(cd, &in, &in_left, &to, &to_left);
        done = out.size() - to_left;
        if (n != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ, or EINVAL: a character cut at the end of the text.
        error = "byte " + std::to_string(text.size() - in_left) + ": not valid " + shown(declared) +
                " (the record declares CA[" + shown(declared) + "])";
        ok = false;
        break;
    }
    iconv_close(cd);
    if (!ok) return false;
    out.resize(done);
    text.swap(out);
    return true;
}

}  // namespace goboard
