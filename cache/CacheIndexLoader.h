#pragma once
// The index load: turns the lines of "!Proxy.fat" into the site tree. Each line is cut at its
// first blank (a CR or zero byte ends it too); a line with "//" belongs to the site named by the
// text between the first "//" and the next "/", a line without one is a top-level item.
// A damaged line (nothing before its first blank, or a control character there) keeps its place
// but shows its text escaped: "\x00\x00", "\x20rest", "http://host/a\x09b".

#include "cache/CacheBlockCutter.h"
#include "cache/CacheIndexLine.h"
#include "cache/CacheProgress.h"
#include "cache/CacheSecondThread.h"
#include "cache/CacheTree.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cache {

enum class LoadResult {
    Loaded,
    NoRoot,        // no cache root: the tree holds only the item of message 141
    NoSiteArray,   // the site array could not be had: the tree holds only the item of message 142
    NoIndex,       // the index cannot be read: the tree holds "Cache Root"; the browser offers a refresh
    Stopped,       // a stop request ended the load; the tree holds what was read
    SiteArrayFull, // the site array could not grow (message 142 shown); the tree holds what was read
};

/// Where a load puts its items, in the order it makes them. A CacheTree takes them at once; the
/// browser's worker hands them to the window in batches (CacheProgressSink.h).
class CacheLoadTarget {
public:
    virtual ~CacheLoadTarget() = default;
    /// Deletes every item; ids start again at 0.
    virtual void Clear() = 0;
    /// Ids are given in order: 0, 1, 2, ... after each Clear.
    virtual CacheTree::ItemId AddItem(std::string_view text, CacheItemKind kind, CacheTree::ItemId parent) = 0;
    virtual void SetRootItem(CacheTree::ItemId item) = 0;
    /// The load has ended: nothing more follows.
    virtual void Finish() = 0;
    /// About how many items are to come (an upper estimate from the index's size), so that room
    /// can be made once rather than grown step by step.
    virtual void ExpectItems(std::size_t count) { (void)count; }
    /// Memory the target will write soon, for another thread to touch first; the target does not
    /// use it until ReturnRoom. Empty: nothing to touch.
    virtual std::span<char> LendRoom() { return {}; }
    virtual void ReturnRoom() {}
};

/// A CacheTree as a load's target; Finish sorts it.
class TreeLoadTarget final : public CacheLoadTarget {
public:
    explicit TreeLoadTarget(CacheTree& tree) : m_tree(tree) {}
    void Clear() override { m_tree.Clear(); }
    CacheTree::ItemId AddItem(std::string_view text, CacheItemKind kind, CacheTree::ItemId parent) override {
        return m_tree.AddItem(text, kind, parent);
    }
    void SetRootItem(CacheTree::ItemId item) override { m_tree.SetRootItem(item); }
    void Finish() override { m_tree.SortItems(); }
    void ExpectItems(std::size_t count) override { m_tree.Reserve(count); }
    std::span<char> LendRoom() override { return m_tree.LendRoom(); }
    void ReturnRoom() override { m_tree.ReturnRoom(); }

private:
    CacheTree& m_tree;
};

struct LoadOptions {
    /// The most sites the site array may hold; a load that needs more ends as when memory runs
    /// out. No limit by default.
    std::size_t siteCapacityLimit = std::numeric_limits<std::size_t>::max();
};

/// Loads the index of the store at `root` into `tree` (emptied first). Checks `stopRequest`
/// before each line.
LoadResult LoadCacheIndex(std::string_view root, CacheTree& tree, CacheProgress& progress,
                          const std::atomic<bool>& stopRequest, const LoadOptions& options = {});
/// The same into any target.
LoadResult LoadCacheIndex(std::string_view root, CacheLoadTarget& target, CacheProgress& progress,
                          const std::atomic<bool>& stopRequest, const LoadOptions& options = {});

/// The load of index text fed in pieces of any size. LoadCacheIndex reads the file through it.
class CacheIndexLoader : private IndexLineSink {
public:
    CacheIndexLoader(CacheTree& tree, CacheProgress& progress, const std::atomic<bool>& stopRequest,
                     const LoadOptions& options = {});
    CacheIndexLoader(CacheLoadTarget& target, CacheProgress& progress, const std::atomic<bool>& stopRequest,
                     const LoadOptions& options = {});

    /// Empties the tree, reserves the site array and adds "Cache Root". false (NoSiteArray) when
    /// the site array cannot be had.
    bool Start();
    /// Takes the next bytes of the index; false once the load has ended early (stop request or
    /// a full site array), after which the rest need not be read.
    bool Feed(std::string_view bytes);
    /// Takes the last line if it had no line end, and brings the tree into its view order.
    LoadResult Finish();

    /// The site array's capacity: 25 at the start, doubled whenever it fills.
    std::size_t Capacity() const { return m_capacity; }
    std::size_t SiteCount() const { return m_sites.size(); }
    std::size_t Lines() const { return m_lines; }

private:
    /// One line, without its LF; `endsWithLf` is false only for a last line without one.
    bool TakeLine(std::string_view line, bool endsWithLf);
    bool TakeParsed(std::string_view line, const ParsedLine& parsed, bool endsWithLf);
    bool FeedLines(std::string_view bytes);
    // The cutters hand on lines that ended with an LF.
    bool TakeLine(std::string_view line, const ParsedLine& parsed) override { return TakeParsed(line, parsed, true); }
    std::span<char> LendRoom() override { return m_tree.LendRoom(); }
    void ReturnRoom() override { m_tree.ReturnRoom(); }
    bool Grow();

    std::unique_ptr<TreeLoadTarget> m_ownTarget;
    CacheLoadTarget& m_tree;
    CacheProgress& m_progress;
    const std::atomic<bool>& m_stop;
    LoadOptions m_options;
    std::size_t m_capacity = 0;
    CacheTree::ItemId m_root = CacheTree::kNoItem;
    std::vector<CacheTree::ItemId> m_sites;
    // Sites by name; a name keeps the first site that had it, as a scan in site order finds. The
    // names are the loader's own: a target may hand its texts on as soon as they are added.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> m_siteByName;
    std::string m_lastHost; // the host of the last line found by name, and its site
    CacheTree::ItemId m_lastSite = CacheTree::kNoItem;
    CacheBlockCutter m_cutter{CutIndexBlockBytes()};
    std::string m_pending; // the start of a line whose end has not been fed yet
    std::size_t m_lines = 0;
    LoadResult m_ended = LoadResult::Loaded;
    bool m_running = false;
};

} // namespace cache
