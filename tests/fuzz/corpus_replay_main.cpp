// Runs a libFuzzer target without libFuzzer: over the files named on the
// command line, or else over every file of its seed corpus in the tree, so the
// target builds and passes with the project's own compiler and sanitizers too.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

void run(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) files.push_back(argv[i]);
    if (files.empty()) {
        for (const auto &entry : std::filesystem::directory_iterator(ZQ_FUZZ_CORPUS)) {
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        }
    }
    for (const std::string &f : files) run(f);
    std::printf("%zu inputs replayed\n", files.size());
    return files.empty() ? 1 : 0;
}
