// A whole file as text, for the generators that check their output against the tree.
#pragma once

#include <fstream>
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

}  // namespace zqtools
