// Writes the reference of every exported function and datum (the command
// functions from the registry of the family rows, the others from
// drv/api_functions.def), in Markdown and as an HTML page, or checks that the
// files in the tree are current:
//
//   zq5082_reference --write-md FILE | --check-md FILE
//   zq5082_reference --write-html FILE | --check-html FILE
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "drv/api_functions.h"
#include "drv/reference.h"
#include "tools/file_text.h"
#include "drv/registry_table.h"
#include "error/fixed_sites.h"

namespace {

// The table compiled here holds its pop-up texts in UTF-8, as the source.
const zq::registry::Entry *const m_first = std::begin(zq::registry::table::kEntries);
const zq::registry::Entry *const m_last = std::end(zq::registry::table::kEntries);

std::string anchor(const char *name) {
    std::string a;
    for (const char *p = name; *p; ++p) a += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    return a;
}

std::string markdown() {
    std::ostringstream out;
    out << "# Function reference\n\n"
           "Generated from the family rows and drv/api_functions.def by `make docs`; do not edit. A test fails while this file differs\n"
           "from what the rows give. `zq5082 describe NAME` prints one entry.\n\n"
           "Every function that returns a status returns 0 on success or a negative code (the `void` ones return nothing); `SmartGetErrorInfo` gives the code's text.\n"
           "Ranges and defaults are the store's (`zq5082Number` triples: value, upper, lower); a set function\n"
           "clamps to them. Each function and each forwarder records its own line on the error stack (module\n"
           "`ZQ5082drv`); the table of sites at the end names the function of each.\n\n";
    const char *family = nullptr;
    for (const zq::registry::Entry *e = m_first; e != m_last; ++e) {
        if (!family || std::strcmp(family, e->family) != 0) {
            family = e->family;
            const char first = family[0] >= 'a' && family[0] <= 'z' ? static_cast<char>(family[0] - 'a' + 'A') : family[0];
            out << "## " << first << (family + 1) << "\n\n";
        }
        out << zq::reference::entry(*e, e->popup ? e->popup : "");
    }
    // The functions and data that are no command function (drv/api_functions.def).
    out << zq::reference::apiSections();
    out << "## Error-stack sites\n\n| line | function |\n|---|---|\n";
    for (const zq::registry::Entry *e = m_first; e != m_last; ++e) out << "| " << e->site << " | " << e->name << " |\n";
    for (const zq::registry::Entry *e = m_first; e != m_last; ++e) {
        if (e->forwarderSite) out << "| " << e->forwarderSite << " | " << e->forwarder << " |\n";
    }
    // The init-file functions, the settings read and applied whole and ZQ5082_SendScpi.
    out << "\n## Error-stack sites of the other functions\n\n| module | line | function | recorded there |\n"
           "|---|---|---|---|\n";
    for (const zq::sites::FixedSite &f : zq::sites::kFixedSites)
        out << "| `" << f.module << "` | " << f.line << " | " << f.function << " | " << f.what << " |\n";
    return out.str();
}

std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// Inline code spans of a Markdown line as <code>, the rest escaped.
std::string inlineHtml(const std::string &line) {
    std::string out;
    bool code = false;
    std::string part;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            part += '|';
            ++i;
        } else if (line[i] == '`') {
            out += escaped(part) + (code ? "</code>" : "<code>");
            part.clear();
            code = !code;
        } else {
            part += line[i];
        }
    }
    return out + escaped(part) + (code ? "</code>" : "");
}

// The cells of a Markdown table row; "\|" stays inside its cell.
std::string rowHtml(const std::string &line) {
    std::string out = "<tr>";
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += "\\|";
            ++i;
        } else if (line[i] == '|') {
            const std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            out += "<td>" + inlineHtml(a == std::string::npos ? "" : cell.substr(a, b - a + 1)) + "</td>";
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return out + "</tr>\n";
}

// The Markdown above as a page: headings, paragraphs and tables only.
std::string html(const std::string &md) {
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<title>ZQ5082drive function reference</title>\n"
           "<style>body{font-family:sans-serif;max-width:60em;margin:auto}td{border:1px solid #ccc;padding:2px "
           "6px;vertical-align:top}table{border-collapse:collapse}</style>\n</head><body>\n";
    std::istringstream in(md);
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        const bool row = !line.empty() && line[0] == '|';
        if (table && !row) out << "</table>\n";
        if (row && !table) out << "<table>\n";
        table = row;
        if (row) {
            if (line.rfind("|---", 0) != 0) out << rowHtml(line);
        } else if (line.rfind("### ", 0) == 0) {
            out << "<h3 id=\"" << anchor(line.c_str() + 4) << "\">" << inlineHtml(line.substr(4)) << "</h3>\n";
        } else if (line.rfind("## ", 0) == 0) {
            out << "<h2>" << inlineHtml(line.substr(3)) << "</h2>\n";
        } else if (line.rfind("# ", 0) == 0) {
            out << "<h1>" << inlineHtml(line.substr(2)) << "</h1>\n";
        } else if (!line.empty()) {
            out << "<p>" << inlineHtml(line) << "</p>\n";
        }
    }
    if (table) out << "</table>\n";
    out << "</body></html>\n";
    return out.str();
}


}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "--write-md" && mode != "--check-md" && mode != "--write-html" && mode != "--check-html") {
        std::cerr << "usage: zq5082_reference --write-md|--check-md|--write-html|--check-html FILE\n";
        return 2;
    }
    const std::string md = markdown();
    const std::string generated = mode.find("html") != std::string::npos ? html(md) : md;
    if (mode.rfind("--write", 0) == 0) {
        std::ofstream out(argv[2], std::ios::binary);
        out << generated;
        if (!out) {
            std::cerr << argv[2] << ": cannot write\n";
            return 2;
        }
        return 0;
    }
    std::string text;
    if (!zqtools::readFile(argv[2], &text) || text != generated) {
        std::cerr << argv[2] << " is not what the family rows give: run `make docs`\n";
        return 1;
    }
    return 0;
}
