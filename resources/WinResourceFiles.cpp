// A host program of the Windows build: writes the resource files that come from the same sources
// as the Linux build's resources, so that nothing is written twice.
//   WinResourceFiles strings OUT.rc      the string table as a resource-script STRINGTABLE
//   WinResourceFiles icon OUT.ico PNG... an icon file holding the pictures as they are
// The table's texts are stored bytes (Windows-1252) already; the script declares that code page.

#include "resources/Strings.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

/// A resource-script string literal: quotes doubled, controls and bytes above ASCII as octal
/// escapes, so that the script itself stays ASCII whatever the compiler's input encoding.
std::string Literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

/// Writes `content` to `path` whole or not at all: a temporary file beside it, renamed once written.
int WriteWhole(const char* path, const std::string& content) {
    const std::string temporary = std::string(path) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            std::cerr << "WinResourceFiles: cannot write " << path << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        std::cerr << "WinResourceFiles: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

/// The five bytes Windows-1252 leaves undefined: the resource compiler drops a string holding one.
bool UndefinedIn1252(unsigned char c) {
    return c == 0x81 || c == 0x8d || c == 0x8f || c == 0x90 || c == 0x9d;
}

int WriteStrings(const char* path) {
    std::string out = "// Generated from resources/Strings.cpp by WinResourceFiles; do not edit.\n"
                      "#pragma code_page(1252)\n"
                      "STRINGTABLE\nBEGIN\n";
    int count = 0;
    for (int id = 0; id <= 0xffff; ++id) {
        std::string_view text = resources::LoadMessage(id);
        if (text.empty())
            continue;
        for (unsigned char c : text) {
            if (UndefinedIn1252(c)) {
                std::cerr << "WinResourceFiles: message " << id << " holds byte " << int(c)
                          << ", which Windows-1252 leaves undefined\n";
                return 1;
            }
        }
        out += "    " + std::to_string(id) + ", " + Literal(text) + "\n";
        ++count;
    }
    out += "END\n";
    if (count == 0) {
        std::cerr << "WinResourceFiles: the string table is empty\n";
        return 1;
    }
    return WriteWhole(path, out);
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint32_t Be32(const std::string& data, std::size_t at) {
    return (std::uint32_t(std::uint8_t(data[at])) << 24) | (std::uint32_t(std::uint8_t(data[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(data[at + 2])) << 8) | std::uint32_t(std::uint8_t(data[at + 3]));
}

/// An icon directory whose entries are PNG pictures (the form Windows reads since Vista, and Wine).
int WriteIcon(const char* path, const std::vector<std::string>& pictures) {
    std::vector<std::string> images;
    for (const auto& picture : pictures) {
        std::ifstream in(picture, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() < 24 || data.compare(1, 3, "PNG") != 0 || data.compare(12, 4, "IHDR") != 0) {
            std::cerr << "WinResourceFiles: " << picture << " is not a PNG picture\n";
            return 1;
        }
        images.push_back(std::move(data));
    }
    std::string out;
    PutLe(out, 0, 2);
    PutLe(out, 1, 2); // an icon
    PutLe(out, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& data : images) {
        std::uint32_t width = Be32(data, 16), height = Be32(data, 20);
        out += static_cast<char>(width >= 256 ? 0 : width); // 0 stands for 256
        out += static_cast<char>(height >= 256 ? 0 : height);
        PutLe(out, 0, 2); // no palette, reserved
        PutLe(out, 1, 2); // planes
        PutLe(out, 32, 2);
        PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
        PutLe(out, offset, 4);
        offset += static_cast<std::uint32_t>(data.size());
    }
    for (const auto& data : images)
        out += data;
    return WriteWhole(path, out);
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "strings" && argc == 3)
        return WriteStrings(argv[2]);
    if (mode == "icon" && argc > 3)
        return WriteIcon(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    std::cerr << "usage: WinResourceFiles strings OUT.rc | icon OUT.ico PNG...\n";
    return 2;
}
