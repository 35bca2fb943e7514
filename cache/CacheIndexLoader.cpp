#include "cache/CacheIndexLoader.h"

#include "cache/CacheIndex.h"
#include "cache/CacheName.h"
#include "platform/OpenFolder.h"
#include "resources/Strings.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace cache {
namespace {

constexpr std::size_t kInitialCapacity = 25;

// A damaged line is shown with every byte outside printable ASCII written \xHH (and, for a
// line whose address is empty, what follows the address too, its blanks included), so that its
// item has a name, moves no cursor and sends no raw byte to a display. At most the first 1023
// bytes are shown; "..." says that more follow.
constexpr std::size_t kDamagedShownBytes = 1023;

std::string Escaped(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes.substr(0, kDamagedShownBytes)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        }
    }
    if (bytes.size() > kDamagedShownBytes)
        out += "...";
    return out;
}

// The text a damaged line shows: its address escaped; when the address is empty, the line up to
// its line end, and for a line that is nothing but its line end, that line end.
std::string DamagedText(std::string_view line, std::string_view address, bool endsWithLf) {
    if (!address.empty())
        return Escaped(address);
    std::string_view rest = line;
    if (endsWithLf && !rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);
    if (!rest.empty())
        return Escaped(rest);
    return Escaped(line.empty() ? std::string_view("\n") : std::string_view("\r\n"));
}

} // namespace

CacheIndexLoader::CacheIndexLoader(CacheTree& tree, CacheProgress& progress, const std::atomic<bool>& stopRequest,
                                   const LoadOptions& options)
    : m_ownTarget(std::make_unique<TreeLoadTarget>(tree)), m_tree(*m_ownTarget), m_progress(progress),
      m_stop(stopRequest), m_options(options) {}

CacheIndexLoader::CacheIndexLoader(CacheLoadTarget& target, CacheProgress& progress,
                                   const std::atomic<bool>& stopRequest, const LoadOptions& options)
    : m_tree(target), m_progress(progress), m_stop(stopRequest), m_options(options) {}

bool CacheIndexLoader::Start() {
    m_progress.ShowStatusMessage(resources::kIdLoadingCache, {}, StatusMark::Plain);
    m_progress.Reset();
    m_progress.SetStepSize(1);
    m_progress.Step();

    m_tree.Clear();
    m_sites.clear();
    m_siteByName.clear();
    m_lastHost.clear();
    m_lastSite = CacheTree::kNoItem;
    m_pending.clear();
    m_lines = 0;
    m_capacity = 0;
    bool reserved = kInitialCapacity <= m_options.siteCapacityLimit;
    if (reserved) {
        try {
            m_sites.reserve(kInitialCapacity);
        } catch (const std::bad_alloc&) {
            reserved = false;
        }
    }
    if (!reserved) {
        m_tree.SetRootItem(m_tree.AddItem(resources::LoadMessage(resources::kIdNoSiteArray), CacheItemKind::LoadError,
                                          CacheTree::kNoItem));
        m_progress.ShowStatusMessage(resources::kIdNoSiteArray, {}, StatusMark::Reset);
        m_ended = LoadResult::NoSiteArray;
        return false;
    }
    m_capacity = kInitialCapacity;

    m_progress.Step();
    m_root = m_tree.AddItem(resources::kCacheRootText, CacheItemKind::Root, CacheTree::kNoItem);
    m_tree.SetRootItem(m_root);
    m_ended = LoadResult::Loaded;
    m_running = true;
    return true;
}

bool CacheIndexLoader::Grow() {
    std::size_t wanted = m_capacity * 2;
    if (wanted <= m_options.siteCapacityLimit) {
        try {
            m_sites.reserve(wanted);
            m_capacity = wanted;
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    m_progress.ShowMessage(resources::kIdNoSiteArray, {}, platform::Buttons::Ok);
    m_progress.ShowStatusMessage(resources::kIdNoSiteArray, {}, StatusMark::TextOnly);
    m_progress.Reset();
    return false;
}

bool CacheIndexLoader::TakeLine(std::string_view line, bool endsWithLf) {
    // Lengths are kept in 32 bits; the tree keeps no text of more than 256 MiB anyway.
    constexpr std::size_t kMostParsed = std::numeric_limits<std::uint32_t>::max();
    if (line.size() > kMostParsed)
        line = line.substr(0, kMostParsed);
    return TakeParsed(line, ParseIndexLine(line), endsWithLf);
}

bool CacheIndexLoader::TakeParsed(std::string_view line, const ParsedLine& parsed, bool endsWithLf) {
    if (m_stop.load(std::memory_order_relaxed)) {
        m_progress.ShowStatusMessage(resources::kIdRefreshInterrupted, {}, StatusMark::Reset);
        m_ended = LoadResult::Stopped;
        m_running = false;
        return false;
    }
    ++m_lines;
    const std::string_view text = line.substr(0, parsed.textLength);
    const bool damaged = (parsed.flags & ParsedLine::kDamaged) != 0;

    CacheTree::ItemId site = CacheTree::kNoItem;
    if ((parsed.flags & ParsedLine::kSlashes) != 0) {
        const std::string_view host = text.substr(parsed.hostStart, parsed.hostLength);
        // Only an address with a path after its host looks for its site; one without gets a new
        // site item every time.
        if ((parsed.flags & ParsedLine::kPath) != 0) {
            // An index lists a host's documents together: the site of the line before is checked
            // first. A name keeps its site once it has one, so that answer stays right.
            if (m_lastSite != CacheTree::kNoItem && host == m_lastHost) {
                site = m_lastSite;
            } else if (auto found = m_siteByName.find(host); found != m_siteByName.end()) {
                site = m_sites[found->second];
                m_lastHost.assign(host);
                m_lastSite = site;
            }
        }
        if (site == CacheTree::kNoItem) {
            if (damaged && HoldsControlCharacter(host))
                site = m_tree.AddItem(Escaped(host), CacheItemKind::Site, m_root);
            else
                site = m_tree.AddItem(host, CacheItemKind::Site, m_root);
            m_siteByName.try_emplace(std::string(host), static_cast<std::uint32_t>(m_sites.size()));
            m_sites.push_back(site);
            if (m_sites.size() >= m_capacity && !Grow()) {
                m_ended = LoadResult::SiteArrayFull;
                m_running = false;
                return false;
            }
        }
    }

    const CacheItemKind kind = (parsed.flags & ParsedLine::kPicture) != 0 ? CacheItemKind::Picture
                                                                        : CacheItemKind::Document;
    if (damaged)
        m_tree.AddItem(DamagedText(line, text, endsWithLf), kind, site);
    else
        m_tree.AddItem(text, kind, site);
    m_progress.Step();
    return true;
}

bool CacheIndexLoader::Feed(std::string_view bytes) {
    if (!m_running)
        return false;
    if (!m_pending.empty()) {
        const void* newline = std::memchr(bytes.data(), '\n', bytes.size());
        if (!newline) {
            m_pending += bytes;
            return true;
        }
        auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data());
        m_pending.append(bytes.data(), length);
        bytes.remove_prefix(length + 1);
        if (!TakeLine(m_pending, true))
            return false;
        m_pending.clear();
    }
    if (OnTwoThreads(SharedWork::CutIndex, bytes.size())) {
        const std::size_t lineEnd = bytes.rfind('\n') + 1; // the piece's whole lines
        if (!m_cutter.Cut(bytes.substr(0, lineEnd), *this))
            return false;
        bytes.remove_prefix(lineEnd);
    }
    return FeedLines(bytes);
}

bool CacheIndexLoader::FeedLines(std::string_view bytes) {
    const std::size_t lineEnd = bytes.rfind('\n') + 1; // 0 without one
    if (!CutLinesOnOneThread(bytes.substr(0, lineEnd), *this))
        return false;
    if (lineEnd < bytes.size())
        m_pending.assign(bytes.substr(lineEnd));
    return true;
}

LoadResult CacheIndexLoader::Finish() {
    if (m_running && !m_pending.empty())
        TakeLine(m_pending, false);
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_tree.Finish();
    if (m_running) {
        m_running = false;
        m_progress.Reset();
        m_progress.ShowStatusMessage(resources::kIdReady, {}, StatusMark::TextOnly);
    }
    return m_ended;
}

LoadResult LoadCacheIndex(std::string_view root, CacheTree& tree, CacheProgress& progress,
                          const std::atomic<bool>& stopRequest, const LoadOptions& options) {
    TreeLoadTarget target(tree);
    return LoadCacheIndex(root, target, progress, stopRequest, options);
}

LoadResult LoadCacheIndex(std::string_view root, CacheLoadTarget& tree, CacheProgress& progress,
                          const std::atomic<bool>& stopRequest, const LoadOptions& options) {
    if (root.empty()) {
        tree.Clear();
        tree.SetRootItem(tree.AddItem(resources::LoadMessage(resources::kIdCannotReadCache), CacheItemKind::LoadError,
                                      CacheTree::kNoItem));
        progress.ShowStatusMessage(resources::kIdCannotReadCache, {}, StatusMark::Reset);
        tree.Finish();
        return LoadResult::NoRoot;
    }

    CacheIndexLoader loader(tree, progress, stopRequest, options);
    if (!loader.Start()) {
        tree.Finish();
        return LoadResult::NoSiteArray;
    }

    // Only a regular file is an index: a directory or a device in its place cannot be read as one,
    // and a link is not followed (whoever may write the cache folder could point it at any file
    // the user may read). A refresh then puts a real index in its place.
    platform::OpenFolder folder;
    platform::ReadOnlyFile file;
    if (!root.empty() && folder.Open(NormalizeCacheRoot(root)))
        file = folder.OpenFile(std::string(kIndexFileName));
    if (!file) {
        // The load has ended: "Loading..." and a part-filled bar would say that it goes on.
        progress.ShowStatus(resources::kCacheNoIndex, true);
        progress.Reset();
        tree.Finish();
        return LoadResult::NoIndex;
    }

    // An index line takes some 40 bytes at the least; items are its lines and their sites.
    constexpr std::size_t kLeastLineBytes = 40;
    constexpr std::size_t kMostExpected = std::size_t{1} << 24;
    const std::uint64_t size = file.Size().value_or(0);
    tree.ExpectItems(static_cast<std::size_t>(std::min<std::uint64_t>(size / kLeastLineBytes + 16, kMostExpected)));
    progress.Step();
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const std::ptrdiff_t n = file.Read(buffer.data(), buffer.size());
        if (n <= 0) // a read error ends the index like its end: the tree keeps what was read
            break;
        if (!loader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            break;
    }
    return loader.Finish();
}

} // namespace cache
