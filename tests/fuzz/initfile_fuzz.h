// The init-file fuzz target's entry points, shared by libFuzzer and the replay driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

// Saved files to start from: the defaults, another store with CRLF line ends,
// and the first 30 lines of the first.
std::vector<std::string> initFileSeeds();
