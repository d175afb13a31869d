// A whole file as text, for the generators that check their output against the tree.
#pragma once

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace zqtools {

inline bool readFile(const char *path, std::string *text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// The generated block of a file: the text after the line holding `beginMarker`
// up to `endMarker`. False, with a message naming the file and `what`, when
// the markers are missing or out of order.
inline bool findBlock(const char *path, const std::string &text, const char *beginMarker, const char *endMarker,
                      const char *what, std::size_t *from, std::size_t *to) {
    const std::size_t begin = text.find(beginMarker);
    const std::size_t end = text.find(endMarker);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        std::cerr << path << ": no " << what << " block\n";
        return false;
    }
    *from = begin + std::string(beginMarker).size() + 1;
    *to = end;
    return true;
}

}  // namespace zqtools
