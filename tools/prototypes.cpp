// Writes the public header's prototypes of the command families from the
// registry, or checks that the header holds them.
//
//   zq5082_prototypes                  print the block
//   zq5082_prototypes --check HEADER   exit 1 unless HEADER holds exactly that block
//   zq5082_prototypes --write HEADER   replace the block in HEADER
//
// The block lies between "/* BEGIN command families */" and
// "/* END command families */".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "drv/registry.h"

namespace {

const char kBegin[] = "/* BEGIN command families */";
const char kEnd[] = "/* END command families */";

// "(double tmpFreqCw)" without its parentheses.
std::string inner(const char *params) {
    std::string p(params);
    if (p.size() >= 2 && p.front() == '(' && p.back() == ')') p = p.substr(1, p.size() - 2);
    return p;
}

std::string block() {
    std::ostringstream out;
    const char *family = nullptr;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const zq::registry::Entry &e = zq::registry::entries()[i];
        if (!family || std::strcmp(family, e.family) != 0) {
            if (family) out << "\n";
            family = e.family;
            out << "/* " << family << " */\n";
        }
        const std::string params = inner(e.params);
        std::string api = e.handle ? "unsigned long tmpInstrHandle" : "";
        if (!params.empty()) api += (api.empty() ? "" : ", ") + params;
        if (api.empty()) api = "void";
        out << "ZQ_API long ZQ_STDCALL " << e.name << "(" << api << ");\n";
        if (e.forwarder) out << "ZQ_API long " << e.forwarder << "(" << (params.empty() ? "void" : params) << ");\n";
    }
    return out.str();
}

bool read(const char *path, std::string *text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string generated = block();
    if (argc == 1) {
        std::cout << generated;
        return 0;
    }
    if (argc != 3 || (std::strcmp(argv[1], "--check") != 0 && std::strcmp(argv[1], "--write") != 0)) {
        std::cerr << "usage: zq5082_prototypes [--check|--write HEADER]\n";
        return 2;
    }
    std::string header;
    if (!read(argv[2], &header)) {
        std::cerr << argv[2] << ": cannot read\n";
        return 2;
    }
    const std::size_t begin = header.find(kBegin);
    const std::size_t end = header.find(kEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        std::cerr << argv[2] << ": no command families block\n";
        return 2;
    }
    const std::size_t from = begin + std::strlen(kBegin) + 1;
    const std::string current = header.substr(from, end - from);
    if (std::strcmp(argv[1], "--check") == 0) {
        if (current == generated) return 0;
        std::cerr << argv[2] << ": the command families block differs from the rows; run `make prototypes`\n";
        return 1;
    }
    if (current == generated) return 0;
    header.replace(from, end - from, generated);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << header;
    return out ? 0 : 1;
}
