// The index loader on any bytes, fed in pieces of a size the input chooses. The tree must keep
// its rules whatever the index holds: one document per line, no control character in an item
// (damaged lines show escaped), no blank in a document and no document without a name, every
// list in view order, and the same tree however the bytes were split.

#include "cache/CacheIndex.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheTree.h"
#include "cache/CacheTreePrinter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckList(const cache::CacheTree& tree, std::span<const cache::CacheTree::ItemId> list) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::string a = tree.Text(list[i - 1]);
        const std::string b = tree.Text(list[i]);
        Check(!cache::CacheTree::SortsBefore(b, a));
        if (!cache::CacheTree::SortsBefore(a, b))
            Check(list[i - 1] < list[i]); // equal texts keep the order they came in
    }
    for (auto item : list) {
        const std::string text = tree.Text(item);
        Check(!cache::HoldsControlCharacter(text));
        if (tree.Kind(item) == cache::CacheItemKind::Document || tree.Kind(item) == cache::CacheItemKind::Picture) {
            Check(text.find(' ') == std::string_view::npos);
            Check(!text.empty());
        }
        CheckList(tree, tree.Children(item));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 97;
    const std::string_view index(reinterpret_cast<const char*>(data + 1), size - 1);
    std::atomic<bool> stop{false};
    cache::CacheProgress progress;

    cache::CacheTree whole;
    cache::CacheIndexLoader wholeLoader(whole, progress, stop);
    Check(wholeLoader.Start());
    wholeLoader.Feed(index);
    Check(wholeLoader.Finish() == cache::LoadResult::Loaded);

    cache::CacheTree pieces;
    cache::CacheIndexLoader pieceLoader(pieces, progress, stop);
    Check(pieceLoader.Start());
    for (std::size_t at = 0; at < index.size(); at += piece)
        pieceLoader.Feed(index.substr(at, piece));
    Check(pieceLoader.Finish() == cache::LoadResult::Loaded);

    const std::string text = cache::FormatCacheTree(whole);
    Check(text == cache::FormatCacheTree(pieces));

    std::size_t lines = 0;
    for (std::size_t at = 0; at < index.size();) {
        std::size_t end = index.find('\n', at);
        ++lines;
        at = end == std::string_view::npos ? index.size() : end + 1;
    }
    Check(wholeLoader.Lines() == lines);
    std::size_t documents = 0;
    for (std::size_t item = 0; item < whole.ItemCount(); ++item) {
        auto kind = whole.Kind(static_cast<cache::CacheTree::ItemId>(item));
        documents += kind == cache::CacheItemKind::Document || kind == cache::CacheItemKind::Picture;
    }
    Check(documents == lines);
    Check(wholeLoader.SiteCount() < wholeLoader.Capacity());
    CheckList(whole, whole.TopLevel());
    return 0;
}
