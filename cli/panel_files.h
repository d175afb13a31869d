// The panel's page, compiled in from cli/panel/ (cmake/embed_files.cmake).
#pragma once

#include <cstddef>

namespace zqcli::panel {

struct EmbeddedFile {
    const char *name;  // "index.html"
    const char *type;  // its media type
    const unsigned char *data;
    std::size_t size;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace zqcli::panel
