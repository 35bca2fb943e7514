/*
 * Writes a fixed set of store files to disk and holds, as text, the index and the tree that tests
 * compare with the outcome of a refresh and a load. MakeStore, kIndex and kTree describe the same
 * data three times, so a change to one entry has to be carried through all three. A progress
 * recorder stands beside them: it keeps what a job reports and can raise the job's stop flag from
 * inside a report, which puts the stop at a repeatable point.
 */
#pragma once
// A small store with every kind of entry the refresh meets, the index it must give, and the tree
// the load of that index must give.

#include "cache/CacheProgress.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace cache_fixture {

// Missing parent folders are made first, because opening a stream for writing does not create
// them. Binary mode keeps CR LF and lone LF exactly as given, and the tests depend on that
// difference.
inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of the read throwing.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The unreadable document of the store is a directory where a file is expected: opening it for
/// reading fails for every user, root included (file modes would not stop root).
inline constexpr std::string_view kUnreadable = "0A1B2C3D/B0000000.TYR";

inline void MakeStore(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    // This folder and the next two files begin with a dot or an exclamation mark, and kIndex has
    // no line for them.
    WriteFile(root / ".hidden/00000001.TYR", "hidden.example/x\r\n");
    WriteFile(root / "0A1B2C3D/!note.TYR", "skipped.example/x\r\n");
    WriteFile(root / "0A1B2C3D/.dot.TYR", "dot.example/x\r\n");
    // The address ends at a lone LF here and at CR LF in the next file; neither the line end nor
    // the header lines after it reach the index.
    WriteFile(root / "0A1B2C3D/0000612F.TYR", "hostname/a\nDate: Mon, 01 Jan 1996 00:00:00 GMT\n");
    WriteFile(root / "0A1B2C3D/9A2AC3BA.TYR", "hostname:80/index.html\r\nContent-Type: text/html\r\n\r\n<html>");
    fs::create_directories(root / kUnreadable);
    // An empty file has no first line to take an address from, so it gets no index line.
    WriteFile(root / "0A1B2C3D/C0000000.TYR", "");
    WriteFile(root / "0A1B2C3D/d1111111.tyr", "hostname/pics/logo.gif\r\n");
    WriteFile(root / "22956653/489B29FE.TYR", "pic.example.com/img/photo.jpg\r\n");
    WriteFile(root / "b0000000/12345678.FTP", "ftp.site.org/pub/file.txt\r\n");
    WriteFile(root / "b0000000/2F707562.FTP", "ftp.site.org:21/pub\r\n");
    WriteFile(root / "b0000000/short.tyr", "short.example/s\r\n");
    // Two files with the same address: both stay in the index, and the tree shows the second under
    // another site of the same name.
    WriteFile(root / "F0000000/00000000.TYR", "host.example\r\n");
    WriteFile(root / "F0000000/00000001.TYR", "host.example\r\n");
    WriteFile(root / "F0000000/00000002.TYR", "host.example/p\r\n");
    WriteFile(root / "F0000000/00000003.TYR", "Host.example/p\r\n");
    WriteFile(root / "F0000000/00000004.TYR", "host.example:8080/q\r\n");
    WriteFile(root / "F0000000/00000005.TYR", "nolineend.example/z");
    WriteFile(root / "readme.txt", "not a document\r\n");
}

// Each line is the address, a blank, then folder and file joined by a backslash. The folder keeps
// its letter case while the file name is lowered, as in 0000612F.TYR to 0000612f.tyr. Folders are
// ordered with case aside, so b0000000 comes before F0000000.
inline constexpr std::string_view kIndex = "http://hostname/a 0A1B2C3D\\0000612f.tyr\r\n"
                                           "http://hostname:80/index.html 0A1B2C3D\\9a2ac3ba.tyr\r\n"
                                           "http://hostname/pics/logo.gif 0A1B2C3D\\d1111111.tyr\r\n"
                                           "http://pic.example.com/img/photo.jpg 22956653\\489b29fe.tyr\r\n"
                                           "ftp://ftp.site.org/pub/file.txt b0000000\\12345678.ftp\r\n"
                                           "ftp://ftp.site.org:21/pub b0000000\\2f707562.ftp\r\n"
                                           "ftp://short.example/s b0000000\\short.tyr\r\n"
                                           "http://host.example F0000000\\00000000.tyr\r\n"
                                           "http://host.example F0000000\\00000001.tyr\r\n"
                                           "http://host.example/p F0000000\\00000002.tyr\r\n"
                                           "http://Host.example/p F0000000\\00000003.tyr\r\n"
                                           "http://host.example:8080/q F0000000\\00000004.tyr\r\n"
                                           "http://nolineend.example/z F0000000\\00000005.tyr\r\n";

// Two blanks of indent mark each level: root, site, document. Sites that differ in port or letter
// case stay apart, so hostname and hostname:80 are two entries.
inline constexpr std::string_view kTree = "Cache Root\n"
                                          "  ftp.site.org\n"
                                          "    ftp://ftp.site.org/pub/file.txt\n"
                                          "  ftp.site.org:21\n"
                                          "    ftp://ftp.site.org:21/pub\n"
                                          "  host.example\n"
                                          "    http://host.example\n"
                                          "    http://host.example/p\n"
                                          "  host.example\n"
                                          "    http://host.example\n"
                                          "  Host.example\n"
                                          "    http://Host.example/p\n"
                                          "  host.example:8080\n"
                                          "    http://host.example:8080/q\n"
                                          "  hostname\n"
                                          "    http://hostname/a\n"
                                          "    http://hostname/pics/logo.gif\n"
                                          "  hostname:80\n"
                                          "    http://hostname:80/index.html\n"
                                          "  nolineend.example\n"
                                          "    http://nolineend.example/z\n"
                                          "  pic.example.com\n"
                                          "    http://pic.example.com/img/photo.jpg\n"
                                          "  short.example\n"
                                          "    ftp://short.example/s\n";

/// Records what a job reports; can raise the stop request after a number of "Added" messages.
class RecordingProgress : public cache::CacheProgress {
public:
    struct Status {
        std::string text;
        bool repaint;
    };

    void SetStepSize(int size) override { stepSizes.push_back(size); }
    void Step() override { ++steps; }
    void Reset() override { ++resets; }
    void ShowStatus(std::string_view text, bool repaint) override { statuses.push_back({std::string(text), repaint}); }
    void ShowStatusMessage(int id, std::string_view argument, cache::StatusMark mark) override {
        ids.push_back(id);
        // The count runs only while a stop flag is attached. The equality test fires once: with
        // stopAfterAdded at 3 the third message raises the flag, and with 0 it never fires because
        // the first count is already 1.
        if (id == 137 && stop != nullptr && ++added == stopAfterAdded)
            stop->store(true);
        CacheProgress::ShowStatusMessage(id, argument, mark);
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& s : statuses)
            out.push_back(s.text);
        return out;
    }

    std::vector<int> stepSizes;
    std::vector<int> ids;
    std::vector<Status> statuses;
    int steps = 0;
    int resets = 0;
    // Not owned: the flag must outlive the job that reports here.
    std::atomic<bool>* stop = nullptr;
    int stopAfterAdded = 0;
    int added = 0;
};

} // namespace cache_fixture
