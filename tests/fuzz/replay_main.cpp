// Runs the init-file fuzz target without libFuzzer: over the files named on the
// command line, or else over its seeds and a few hostile inputs, so the target
// builds and passes with the project's own compiler and sanitizers too.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "initfile_fuzz.h"

namespace {

void run(const std::string &bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char **argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            run({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        }
        std::printf("%d inputs replayed\n", argc - 1);
        return 0;
    }
    std::vector<std::string> inputs = initFileSeeds();
    const std::string seed = inputs.front();
    inputs.push_back("");
    inputs.push_back(std::string("\0\xff\r\n", 4));
    inputs.push_back(seed.substr(0, seed.size() / 2));
    inputs.push_back(seed.substr(0, 60) + std::string(5000, '9') + "e99999999999999\n");
    for (std::size_t cut = 0; cut < 400 && cut < seed.size(); cut += 7) inputs.push_back(seed.substr(0, cut));
    for (const std::string &input : inputs) run(input);
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
