// The text poppler's pdftotext reads from a PDF, with runs of blanks and line
// breaks collapsed to one blank (pdftotext breaks lines where the layout does).
#pragma once

#include <cstdio>
#include <string>

namespace velmora::test {

// `pdf` is a path the test chose (no single quote in it).
inline std::string pdf_text(const std::string& pdf) {
    const std::string cmd = "pdftotext -enc UTF-8 '" + pdf + "' - 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return {};
    std::string raw;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) raw.append(buf, n);
    pclose(f);
    std::string out;
    for (char c : raw) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace velmora::test
