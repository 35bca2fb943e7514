// The index cutter on two threads against the plain one: the same lines, with the same parts, in
// the same order, and the same stop, whatever the blocks' size and wherever lines cross them.

#include "cache/CacheBlockCutter.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

using namespace cache;
using namespace std::string_literals;

namespace {

// Writes down every line handed on, with its parts; says false at line `stopAt`.
class RecordingSink : public IndexLineSink {
public:
    explicit RecordingSink(std::size_t stopAt = SIZE_MAX) : m_stopAt(stopAt) {}
    bool TakeLine(std::string_view line, const ParsedLine& parsed) override {
        m_record += std::to_string(parsed.length) + " " + std::to_string(parsed.textLength) + " " +
                    std::to_string(parsed.hostStart) + " " + std::to_string(parsed.hostLength) + " " +
                    std::to_string(parsed.flags) + " [" + std::string(line) + "]\n";
        return ++m_lines != m_stopAt;
    }
    std::span<char> LendRoom() override {
        ++m_lent;
        return m_room;
    }
    void ReturnRoom() override { ++m_returned; }

    std::string m_record;
    std::size_t m_lines = 0;
    int m_lent = 0;
    int m_returned = 0;

private:
    std::size_t m_stopAt;
    char m_room[64] = {};
};

TEST(CacheBlockCutter, CutsAsThePlainCutterDoes) {
    std::string many;
    for (int i = 0; i < 400; ++i)
        many += "http://s" + std::to_string(i % 9) + ".example/p" + std::to_string(i) + (i % 3 ? ".gif" : "") + " x\r\n";
    const struct {
        const char* name;
        std::string lines;
    } inputs[] = {
        {"empty", ""},
        {"one empty line", "\n"},
        {"empty lines", "\n\n\n\n\n\n"},
        {"one line", "http://a.example/x y\r\n"},
        {"many short lines", many},
        {"a line longer than a block", "a\n" + std::string(300, 'q') + " x\n" + "http://b.example/" + std::string(200, 'r') + "\nz\n"},
        {"damaged and odd lines", " rest\r\n\r\nhttp://a.example/\x01 x\n\x00\x00\n\xFF\xC1//\xE9/x\r\nno-slashes x\nhttp://host-only x\n"s},
        {"bytes of 0x80 and more", "http://caf\xE9.example/\x80\xFF x\r\nhttp://caf\xE9.example/\xC1 x\r\n"},
    };
    for (const auto& input : inputs) {
        RecordingSink plain;
        ASSERT_TRUE(CutLinesOnOneThread(input.lines, plain));
        // Block sizes that put block ends inside lines, on line ends and past the piece.
        for (std::size_t blockBytes : {1, 2, 7, 22, 23, 64, 1000, 1 << 20}) {
            RecordingSink fast;
            CacheBlockCutter cutter(blockBytes);
            ASSERT_TRUE(cutter.Cut(input.lines, fast));
            EXPECT_EQ(fast.m_record, plain.m_record) << input.name << ", blocks of " << blockBytes;
            EXPECT_EQ(fast.m_lent, 1) << input.name;
            EXPECT_EQ(fast.m_returned, 1) << input.name;
            // The same cutter again: its room from the last piece holds no stale lines.
            RecordingSink again;
            ASSERT_TRUE(cutter.Cut(input.lines, again));
            EXPECT_EQ(again.m_record, plain.m_record) << input.name << ", again, blocks of " << blockBytes;
        }
    }
}

TEST(CacheBlockCutter, StopsWhereTheSinkSaysSo) {
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "http://s.example/" + std::to_string(i) + " x\n";
    for (std::size_t stopAt : {1, 2, 50, 199, 200}) {
        RecordingSink plain(stopAt);
        EXPECT_FALSE(CutLinesOnOneThread(lines, plain));
        for (std::size_t blockBytes : {1, 30, 500}) {
            RecordingSink fast(stopAt);
            CacheBlockCutter cutter(blockBytes);
            EXPECT_FALSE(cutter.Cut(lines, fast));
            EXPECT_EQ(fast.m_record, plain.m_record) << stopAt << ", blocks of " << blockBytes;
            EXPECT_EQ(fast.m_returned, 1);
        }
    }
}

} // namespace
