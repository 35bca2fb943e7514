/*
 * Prints a cache tree as indented text without recursion. WriteCacheTree keeps one stack entry for
 * each open level and hands finished lines to a callback in pieces; FormatCacheTree is the same
 * walk with a callback that joins the pieces into one string.
 */
#include "cache/CacheTreePrinter.h"

#include <span>
#include <vector>

namespace cache {
namespace {

// An empty text passes; 0x7F and every byte above it fail.
bool IsPlainPrintable(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F)
            return false;
    }
    return true;
}

} // namespace

void WriteCacheTree(const CacheTree& tree, const std::function<void(std::string_view)>& write,
                    std::string (*shown)(std::string_view), std::size_t pieceBytes) {
    using ItemId = CacheTree::ItemId;
    // Room for a piece is made as the piece grows: a small tree asks for little.
    std::string out;
    std::string text;
    struct Level {
        std::span<const ItemId> items;
        std::size_t next;
    };
    std::vector<Level> stack{{tree.TopLevel(), 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.items.size()) {
            stack.pop_back();
            continue;
        }
        ItemId item = level.items[level.next++];
        // The stack depth gives the indent: a top-level item gets 0 blanks, one two levels below
        // it gets 4.
        out.append(2 * (stack.size() - 1), ' ');
        const CacheTree::TextParts parts = tree.Parts(item);
        if (shown == nullptr ||
            (IsPlainPrintable(parts.scheme) && IsPlainPrintable(parts.host) && IsPlainPrintable(parts.rest))) {
            out += parts.scheme;
            out += parts.host;
            out += parts.rest;
        } else {
            text.clear();
            tree.AppendText(item, text);
            out += shown(text);
        }
        out += '\n';
        // Tested after whole lines, so a piece never splits a line and may run past pieceBytes.
        if (out.size() >= pieceBytes) {
            write(out);
            out.clear();
        }
        // The push may move the stack's storage, so level must not be used after it.
        if (auto children = tree.Children(item); !children.empty())
            stack.push_back({children, 0});
    }
    if (!out.empty())
        write(out);
}

std::string FormatCacheTree(const CacheTree& tree, std::string (*shown)(std::string_view)) {
    std::string out;
    WriteCacheTree(tree, [&out](std::string_view piece) { out += piece; }, shown, std::size_t{1} << 20);
    return out;
}

} // namespace cache
