// libFuzzer target: any bytes as an init file.
//
// Loading must return 0 without reading or writing out of bounds (the
// sanitizers watch that) and must leave the unit and text tables alone. When an
// input loaded something, the store it produced must also survive a round trip
// (save, load, save again gives the same bytes); two saves cost far more than
// a load, so that check runs for one such input in 64, chosen by its hash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/store.h"
#include "initfile_fuzz.h"

namespace {

std::string m_dir;

std::string pathIn(const char *name) { return m_dir + "/" + name; }

std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string &path, const void *data, std::size_t size) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "init file fuzz: %s\n", what);
        std::abort();
    }
}

std::string savedStore(const char *name) {
    std::string path = pathIn(name);
    check(ZQ5082_SaveInitFile(0, &path[0]) == 0, "saving failed");
    return readBytes(path);
}

const char *const kWorkFiles[] = {"input", "first", "second", "seed", "whole"};

void removeWorkDir() {
    for (const char *name : kWorkFiles) std::remove(pathIn(name).c_str());
    rmdir(m_dir.c_str());
}

void makeWorkDir() {
    if (!m_dir.empty()) return;
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zq5082-initfile-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) std::abort();
    m_dir = pattern;
    std::atexit(removeWorkDir);
}

}  // namespace

std::vector<std::string> initFileSeeds() {
    makeWorkDir();
    std::vector<std::string> seeds;
    zq::store::applyDefaults(zq::store::Reset::Everything);
    seeds.push_back(savedStore("seed"));

    zq5082Number.FreqCw[0] = 2.5e9;
    zq5082Number.SwpManDot[0] = 40000;
    zq5082Number.PulmPer[0] = 1000.5;
    zq5082Number.ListPow[3] = -1e-7;
    zq5082Number.ListDwell[1600] = 1.7976931348623157e308;
    zq5082Bool.PmStat = 1;
    zq5082Enum.PowAlcSearOther = 2;
    std::string crlf;
    for (char c : savedStore("seed")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    seeds.push_back(crlf);

    // The comment block and the first scalars: small, so mutations of it run fast.
    const std::string &full = seeds.front();
    std::size_t end = 0;
    for (int line = 0; line < 30 && end != std::string::npos; ++line) end = full.find('\n', end + 1);
    seeds.push_back(full.substr(0, end == std::string::npos ? full.size() : end + 1));
    return seeds;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    makeWorkDir();
    // ZQ5082_FUZZ_SEED_DIR=dir: write the seed corpus there and stop.
    if (const char *dir = std::getenv("ZQ5082_FUZZ_SEED_DIR")) {
        int n = 0;
        for (const std::string &seed : initFileSeeds()) {
            const std::string path = std::string(dir) + "/seed" + std::to_string(n++) + ".ini";
            writeBytes(path, seed.data(), seed.size());
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    zq::store::applyDefaults(zq::store::Reset::Everything);
    zq5082UnitTable units;
    zq5082StrTable texts;
    std::memcpy(&units, &zq5082Unit, sizeof units);
    std::memcpy(&texts, &zq5082Str, sizeof texts);

    static zq5082NumberTable defaultNumbers;
    static bool haveDefaults = false;
    if (!haveDefaults) {
        std::memcpy(&defaultNumbers, &zq5082Number, sizeof defaultNumbers);
        haveDefaults = true;
    }

    std::string input = pathIn("input");
    writeBytes(input, data, size);
    check(ZQ5082_LoadInitFile(0, &input[0]) == 0, "loading did not give 0");
    check(std::memcmp(&units, &zq5082Unit, sizeof units) == 0, "loading changed a unit slot");
    check(std::memcmp(&texts, &zq5082Str, sizeof texts) == 0, "loading changed a text field");

    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    const bool loadedSomething = std::memcmp(&defaultNumbers, &zq5082Number, sizeof defaultNumbers) != 0;
    if (loadedSomething && hash % 64 == 0) {
        const std::string first = savedStore("first");
        std::string path = pathIn("first");
        check(ZQ5082_LoadInitFile(0, &path[0]) == 0, "loading a saved file did not give 0");
        check(savedStore("second") == first, "a saved file does not load back to the same store");
    }

    // The whole-file reader: the store as it was unless the whole file read.
    static zq5082NumberTable numbers;
    std::memcpy(&numbers, &zq5082Number, sizeof numbers);
    zq5082BoolTable bools;
    zq5082EnumTable enums;
    std::memcpy(&bools, &zq5082Bool, sizeof bools);
    std::memcpy(&enums, &zq5082Enum, sizeof enums);
    long line = -1;
    const long whole = ZQ5082_LoadInitFileWhole(0, &input[0], &line);
    if (whole != 0) {
        check(whole == -10024 && line >= 1, "a refused file gave no line");
        check(std::memcmp(&numbers, &zq5082Number, sizeof numbers) == 0 &&
                  std::memcmp(&bools, &zq5082Bool, sizeof bools) == 0 &&
                  std::memcmp(&enums, &zq5082Enum, sizeof enums) == 0,
              "a refused file changed the store");
    } else {
        check(line == 0, "a whole file gave a line");
        savedStore("whole");
        std::string path = pathIn("whole");
        check(ZQ5082_LoadInitFileWhole(0, &path[0], nullptr) == 0, "a saved file did not read whole");
    }
    return 0;
}
