// SPDX-License-Identifier: MIT
// header2man: writes the manual page dazido(3) from dazido.h, so that the
// header's manual block and the page never disagree: one text, two forms.
//
//   header2man HEADER VERSION DATE OUT [TRACE_DOC]
//   (OUT: dazido.3; TRACE_DOC: the installed docs/trace.md, for SEE ALSO)
//
// What it reads in the header:
// - the first comment: its opening paragraph ("dazido: a Go communication
//   library. It carries ...") becomes NAME and the start of DESCRIPTION; each
//   line in capitals ("ERROR MODEL", "ENVIRONMENT (read by initcom)") starts
//   a section of the page, with the text indented beneath it;
// - every later comment that a declaration "int DAZIDO_CALL name(...);"
//   follows (or "const char* DAZIDO_CALL ...", with #define lines between
//   them allowed): the synopsis line, and the function's own subsection
//   ("initcom: opens ..." becomes "Opens ..."); a heading atop such a
//   comment ("STATE") is a subsection of its own, with the text up to the
//   function's name.
// Within a section's text:
// - lines at the section's indent are running text; a blank line ends a
//   paragraph;
// - a definition list is two or more lines whose first words are followed
//   by a gap to one shared text column ("DAZIDO_BAUD       serial speed
//   ..."): the words are the tag, the rest and the lines aligned under it the
//   text, and lines indented deeper than that text are nested in it; a tag
//   too long for the column ends in two spaces and its text goes on at the
//   column on the next line;
// - lines indented deeper than the text around them are a definition list
//   of their own when they have one, else an example shown as it is.
// `word` becomes an italic word. Everything else is copied, escaped for roff.
// Fails (status 1, one line on standard error) when the header has no manual
// block or no declaration, so a changed header cannot quietly lose its page.
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Line {
    int indent;        // spaces before the text; -1 for a blank line
    std::string text;  // without the indent
};

using Lines = std::vector<Line>;

struct Function {
    std::string type, name, params;  // "int", "initcom", "int port"; "const char *"
    Lines doc;
};

Line make_line(const std::string& raw) {
    std::size_t first = raw.find_first_not_of(' ');
    if (first == std::string::npos) return {-1, ""};
    std::string text = raw.substr(first);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return {static_cast<int>(first), text};
}

// The lines of one comment, without "/*", " * " and " */".
Lines comment_lines(const std::vector<std::string>& raw) {
    Lines lines;
    for (const std::string& r : raw) {
        std::string s = r;
        std::size_t star = s.find_first_not_of(' ');
        if (star != std::string::npos && s.compare(star, 2, "/*") == 0) continue;
        if (star != std::string::npos && s.compare(star, 2, "*/") == 0) continue;
        if (star != std::string::npos && s[star] == '*') s = s.substr(star + 1);
        if (!s.empty() && s[0] == ' ') s = s.substr(1);
        lines.push_back(make_line(s));
    }
    while (!lines.empty() && lines.back().indent < 0) lines.pop_back();
    return lines;
}

// Roff text: backslashes and hyphens escaped, `words` in italics, and a
// leading dot or quote kept from being read as a request.
std::string roff(const std::string& text) {
    std::string out;
    bool italic = false;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '`') {
            out += italic ? "\\fR" : "\\fI";
            italic = !italic;
        } else {
            out += c;
        }
    }
    if (italic) out += "\\fR";
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// A definition line: the tag, then two or more spaces, then the text.
bool split_definition(const std::string& text, std::string& tag, std::string& rest,
                      int& rest_column) {
    std::size_t gap = text.find("  ");
    if (gap == std::string::npos || gap == 0) return false;
    std::size_t start = text.find_first_not_of(' ', gap);
    if (start == std::string::npos) return false;
    tag = text.substr(0, gap);
    rest = text.substr(start);
    rest_column = static_cast<int>(start);
    return true;
}

// The text column of the definitions among the lines at `indent`: the one
// that at least two of them share; -1 when there is none (a lone line with
// a wide gap is an example, not a list).
int definition_column(const Lines& lines, std::size_t begin, std::size_t end, int indent) {
    std::map<int, int> count;
    for (std::size_t i = begin; i < end; ++i) {
        std::string tag, rest;
        int column = 0;
        if (lines[i].indent == indent && split_definition(lines[i].text, tag, rest, column))
            ++count[indent + column];
    }
    int best = -1, most = 1;
    for (const auto& [column, n] : count)
        if (n > most) {
            best = column;
            most = n;
        }
    return best;
}

// A line of a definition list whose text starts at `column`: the tag before
// it ends in two spaces, or in one when the tag is a single word that fills
// the space (DAZIDO_GTP_STDERR).
bool definition_at(const Line& line, int column, std::string& tag, std::string& rest) {
    if (column < 0) return false;
    std::size_t c = static_cast<std::size_t>(column - line.indent);
    const std::string& text = line.text;
    if (c < 2 || c >= text.size() || text[c] == ' ' || text[c - 1] != ' ') return false;
    tag = text.substr(0, text.find_last_not_of(' ', c - 1) + 1);
    rest = text.substr(c);
    return text[c - 2] == ' ' || tag.find(' ') == std::string::npos;
}

// A definition whose tag is too long for the list's column: one word, two
// spaces, the start of its text, and the text's next line aligned under the
// column ("DAZIDO_TEST_SECOND_MS  a test aid, ...").
bool overlong_definition(const Lines& lines, std::size_t i, std::size_t end, int column,
                         std::string& tag, std::string& rest) {
    int rest_column = 0;
    if (column < 0 || i + 1 >= end || lines[i + 1].indent != column) return false;
    if (!split_definition(lines[i].text, tag, rest, rest_column)) return false;
    return tag.find(' ') == std::string::npos && lines[i].indent + rest_column > column;
}

class Writer {
  public:
    explicit Writer(std::ostream& out) : out_(out) {}

    // A block of lines whose running text stands at `base`.
    void block(const Lines& lines, std::size_t begin, std::size_t end, int base) {
        int column = definition_column(lines, begin, end, base);
        bool need_paragraph = false;
        std::size_t i = begin;
        std::string tag, rest;
        while (i < end) {
            const Line& line = lines[i];
            if (line.indent < 0) {
                need_paragraph = true;
                ++i;
            } else if (line.indent > base) {
                std::size_t j = i;
                while (j < end && lines[j].indent > base) ++j;
                nested(lines, i, j);
                need_paragraph = true;
                i = j;
            } else if (definition_at(line, column, tag, rest) ||
                       overlong_definition(lines, i, end, column, tag, rest)) {
                std::size_t j = i + 1;
                while (j < end && lines[j].indent >= column) ++j;
                out_ << ".TP\n\\fB" << roff(tag) << "\\fR\n" << roff(rest) << "\n";
                item(lines, i + 1, j, column);
                need_paragraph = true;
                i = j;
            } else {
                if (need_paragraph) out_ << ".PP\n";
                need_paragraph = false;
                out_ << roff(line.text) << "\n";
                for (++i; i < end && lines[i].indent == base; ++i) {
                    if (definition_at(lines[i], column, tag, rest) ||
                        overlong_definition(lines, i, end, column, tag, rest))
                        break;
                    out_ << roff(lines[i].text) << "\n";
                }
            }
        }
    }

  private:
    // Lines indented deeper than the text around them: a definition list of
    // their own, or else an example shown as it is.
    void nested(const Lines& lines, std::size_t begin, std::size_t end) {
        int indent = lines[begin].indent;
        for (std::size_t k = begin; k < end; ++k)
            if (lines[k].indent >= 0 && lines[k].indent < indent) indent = lines[k].indent;
        out_ << ".RS\n";
        if (definition_column(lines, begin, end, indent) >= 0) {
            block(lines, begin, end, indent);
        } else {
            out_ << ".EX\n";
            for (std::size_t k = begin; k < end; ++k)
                out_ << roff(std::string(lines[k].indent - indent, ' ') + lines[k].text) << "\n";
            out_ << ".EE\n";
        }
        out_ << ".RE\n";
    }

    // The rest of a definition's text (at `column`), with deeper lines
    // nested.
    void item(const Lines& lines, std::size_t begin, std::size_t end, int column) {
        std::size_t i = begin;
        bool after_nested = false;
        while (i < end) {
            if (lines[i].indent == column) {
                if (after_nested) out_ << ".IP\n";
                after_nested = false;
                out_ << roff(lines[i].text) << "\n";
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < end && lines[j].indent > column) ++j;
            nested(lines, i, j);
            after_nested = true;
            i = j;
        }
    }

    std::ostream& out_;
};

bool is_heading(const Line& line) {
    static const std::regex heading("[A-Z][A-Z ]*[A-Z]( \\(.*\\))?");
    return line.indent == 0 && std::regex_match(line.text, heading);
}

std::string upper_first(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// `.BI "int sendxy(int " x ", int " y ");"`: the parameter names in italics.
std::string synopsis(const Function& f) {
    std::string line = ".BI \"" + f.type + f.name + "(";
    std::stringstream params(f.params);
    std::string param;
    bool first = true;
    bool named = false;
    while (std::getline(params, param, ',')) {
        std::size_t start = param.find_first_not_of(' ');
        param = param.substr(start);
        std::size_t name_at = param.find_last_of(" *");
        if (!first) line += ", ";
        first = false;
        if (param == "void" || name_at == std::string::npos) {
            line += param;
            continue;
        }
        line += param.substr(0, name_at + 1) + "\" " + param.substr(name_at + 1) + " \"";
        named = true;
    }
    line += ");\"";
    if (!named) line = ".B \"" + f.type + f.name + "(" + f.params + ");\"";
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: header2man HEADER VERSION DATE OUT [TRACE_DOC]\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "header2man: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<std::string> raw;
    for (std::string s; std::getline(in, s);) raw.push_back(s);

    // The comments, and the declaration after each.
    Lines manual;
    bool have_manual = false;
    std::vector<Function> functions;
    static const std::regex declaration(
        "\\s*((?:const\\s+)?\\w+)\\s*(\\*?)\\s*DAZIDO_CALL\\s+(\\w+)\\((.*)\\);\\s*");
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].find("/*") == std::string::npos) continue;
        // The licence line is no part of the manual.
        if (raw[i].find("SPDX-License-Identifier") != std::string::npos) continue;
        std::size_t j = i;
        while (j < raw.size() && raw[j].find("*/") == std::string::npos) ++j;
        if (j == raw.size()) break;
        Lines doc = comment_lines(
            {raw.begin() + static_cast<long>(i), raw.begin() + static_cast<long>(j) + 1});
        std::size_t k = j + 1;
        while (k < raw.size() &&
               (make_line(raw[k]).indent < 0 || raw[k].compare(0, 8, "#define ") == 0))
            ++k;
        std::smatch m;
        if (!have_manual) {
            manual = doc;
            have_manual = true;
        } else if (k < raw.size() && std::regex_match(raw[k], m, declaration)) {
            std::string type = m[2].length() ? m.str(1) + " *" : m.str(1) + " ";
            functions.push_back({type, m[3], m[4], doc});
        }
        i = j;
    }
    if (!have_manual || manual.empty() || functions.empty()) {
        std::cerr << "header2man: " << argv[1]
                  << ": no manual block, or no declaration with DAZIDO_CALL\n";
        return 1;
    }

    // The opening paragraph: "dazido: a Go communication library. It ..."
    std::size_t intro_end = 0;
    while (intro_end < manual.size() && !is_heading(manual[intro_end])) ++intro_end;
    std::string first = manual[0].text;
    std::string prefix = "dazido: ";
    if (first.compare(0, prefix.size(), prefix) != 0) {
        std::cerr << "header2man: " << argv[1] << ": the manual block must begin \"dazido: \"\n";
        return 1;
    }
    manual[0].text = upper_first(first.substr(prefix.size()));
    std::string summary;  // the first sentence, without its article and full stop
    for (std::size_t i = 0; i < intro_end && manual[i].indent >= 0; ++i)
        summary += (summary.empty() ? "" : " ") + manual[i].text;
    summary = summary.substr(0, summary.find(". "));
    for (const char* article : {"A ", "An ", "The "}) {
        std::string a = article;
        if (summary.compare(0, a.size(), a) == 0) summary = summary.substr(a.size());
    }

    std::ostringstream out;
    Writer writer(out);
    out << ".\\\" Made by header2man from dazido.h; edit the header, not this page.\n";
    out << ".TH DAZIDO 3 " << argv[3] << " \"gocomtest " << argv[2]
        << "\" \"Library Functions Manual\"\n";
    // One name a line: the list would outgrow a line of the source.
    out << ".SH NAME\ndazido";
    for (const Function& f : functions) out << ",\n" << f.name;
    out << "\n\\- " << roff(summary) << "\n";
    out << ".SH SYNOPSIS\n.nf\n.B #include <dazido.h>\n.PP\n";
    for (const Function& f : functions) out << synopsis(f) << "\n";
    out << ".fi\n.PP\nLink with\n.BR \\-ldazido ;\n"
        << "the flags come from\n.BR \"pkg\\-config \\-\\-cflags \\-\\-libs dazido\" .\n";
    out << ".SH DESCRIPTION\n";
    writer.block(manual, 0, intro_end, 0);
    for (Function& f : functions) {
        std::string lead = f.name + ": ";
        std::size_t own = 0;  // where the function's own text starts
        if (!f.doc.empty() && is_heading(f.doc[0])) {
            while (own < f.doc.size() && f.doc[own].text.compare(0, lead.size(), lead) != 0) ++own;
            if (own == f.doc.size()) own = 0;
        }
        if (own > 0) {
            std::string heading = f.doc[0].text;
            for (std::size_t c = 1; c < heading.size(); ++c)
                heading[c] =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(heading[c])));
            out << ".SS " << roff(heading) << "\n";
            int base = -1;
            for (std::size_t k = 1; k < own; ++k)
                if (f.doc[k].indent >= 0 && (base < 0 || f.doc[k].indent < base))
                    base = f.doc[k].indent;
            writer.block(f.doc, 1, own, base < 0 ? 0 : base);
        }
        out << ".SS " << f.name << "()\n";
        if (own < f.doc.size() && f.doc[own].text.compare(0, lead.size(), lead) == 0)
            f.doc[own].text = upper_first(f.doc[own].text.substr(lead.size()));
        writer.block(f.doc, own, f.doc.size(), 0);
    }
    std::size_t i = intro_end;
    while (i < manual.size()) {
        std::size_t j = i + 1;
        while (j < manual.size() && !is_heading(manual[j])) ++j;
        out << ".SH " << roff(manual[i].text) << "\n";
        int base = -1;
        for (std::size_t k = i + 1; k < j; ++k)
            if (manual[k].indent >= 0 && (base < 0 || manual[k].indent < base))
                base = manual[k].indent;
        writer.block(manual, i + 1, j, base < 0 ? 0 : base);
        i = j;
    }
    out << ".SH SEE ALSO\n.BR gocomtest (1),\n.BR goboard (1),\n.BR pkg\\-config (1)\n";
    if (argc == 6) out << ".PP\nThe trace format:\n.IR " << roff(argv[5]) << " .\n";

    std::ofstream page(argv[4], std::ios::binary | std::ios::trunc);
    page << out.str();
    page.close();
    if (!page) {
        std::cerr << "header2man: cannot write " << argv[4] << "\n";
        return 1;
    }
    return 0;
}
