// The first bytes of many files through the kernel's submission ring (io_uring): a batch of
// files is opened, read and closed with one system call.

#include "platform/FirstBytesReader.h"

#include <cerrno>
#include <fcntl.h>
#include <liburing.h>
#include <new>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kListedFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
// What a completion answers: the request's kind in the high bits, the entry in the low.
constexpr std::uint64_t kReadRequest = std::uint64_t{1} << 32;
constexpr std::uint64_t kEntryMask = 0xFFFFFFFFu;

// Whether the ring opens a file into a slot of its table and reads it from there: a kernel
// older than 5.15 opens an ordinary descriptor instead, and nothing would be read. Tried on the
// root folder, whose read says "a folder" only when the slot holds it.
bool OpensIntoSlots(io_uring* ring) {
    io_uring_sqe* open = io_uring_get_sqe(ring);
    io_uring_prep_openat_direct(open, AT_FDCWD, "/", O_RDONLY | O_DIRECTORY, 0, 0);
    open->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(open, 0);
    static char byte;
    io_uring_sqe* read = io_uring_get_sqe(ring);
    io_uring_prep_read(read, 0, &byte, 1, 0);
    read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    io_uring_sqe_set_data64(read, 1);
    io_uring_sqe* close = io_uring_get_sqe(ring);
    io_uring_prep_close_direct(close, 0);
    io_uring_sqe_set_data64(close, 2);
    int submitted;
    do
        submitted = io_uring_submit_and_wait(ring, 3);
    while (submitted == -EINTR);
    if (submitted != 3)
        return false;
    int results[3] = {-1, -1, -1};
    for (int answered = 0; answered < 3;) {
        io_uring_cqe* answer = nullptr;
        const int waited = io_uring_wait_cqe(ring, &answer);
        if (waited == -EINTR)
            continue;
        if (waited < 0)
            return false;
        const std::uint64_t which = io_uring_cqe_get_data64(answer);
        if (which < 3)
            results[which] = answer->res;
        io_uring_cqe_seen(ring, answer);
        ++answered;
    }
    if (results[0] > 0)
        ::close(results[0]); // an ordinary descriptor: slots are not known here
    return results[0] == 0 && results[1] == -EISDIR && results[2] == 0;
}

} // namespace

FirstBytesReader::FirstBytesReader(std::size_t bytesEach, bool useRing)
    : m_bytesEach(bytesEach), m_buffers(bytesEach * Batch()) {
    if (!useRing)
        return;
    auto* ring = new (std::nothrow) io_uring{};
    if (ring == nullptr)
        return;
    // Three requests a file: open into a slot of the ring's own table of files, read, close. A
    // system without the ring, or that refuses it to this process, reads one by one.
    if (io_uring_queue_init(static_cast<unsigned>(4 * Batch()), ring, 0) != 0) {
        delete ring;
        return;
    }
    if (io_uring_register_files_sparse(ring, static_cast<unsigned>(Batch())) != 0 || !OpensIntoSlots(ring)) {
        io_uring_queue_exit(ring);
        delete ring;
        return;
    }
    m_ring = ring;
}

FirstBytesReader::~FirstBytesReader() {
    if (auto* ring = static_cast<io_uring*>(m_ring)) {
        io_uring_queue_exit(ring);
        delete ring;
    }
}

void FirstBytesReader::Read(const OpenFolder& folder, std::span<const FolderEntry* const> entries,
                            std::span<std::ptrdiff_t> results) {
    auto* ring = static_cast<io_uring*>(m_ring);
    if (ring == nullptr || folder.m_fd < 0)
        return ReadOneByOne(folder, entries, results);
    unsigned requests = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        results[i] = -1;
        if (entries[i]->kind != EntryKind::File)
            continue; // its kind is looked at when it is opened, below
        const auto slot = static_cast<unsigned>(i);
        io_uring_sqe* open = io_uring_get_sqe(ring);
        io_uring_prep_openat_direct(open, folder.m_fd, entries[i]->name.c_str(), kListedFileFlags, 0, slot);
        open->flags |= IOSQE_IO_LINK; // no file opened: nothing read
        io_uring_sqe_set_data64(open, i);
        io_uring_sqe* read = io_uring_get_sqe(ring);
        io_uring_prep_read(read, static_cast<int>(slot), m_buffers.data() + i * m_bytesEach,
                           static_cast<unsigned>(m_bytesEach), 0);
        read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK; // closed however the read went
        io_uring_sqe_set_data64(read, kReadRequest | i);
        io_uring_sqe* close = io_uring_get_sqe(ring);
        io_uring_prep_close_direct(close, slot);
        io_uring_sqe_set_data64(close, i);
        requests += 3;
    }
    std::vector<std::size_t> again; // reads the ring would not wait for
    unsigned answered = 0;
    bool failed = false;
    if (requests > 0) {
        int submitted;
        do
            submitted = io_uring_submit_and_wait(ring, requests);
        while (submitted == -EINTR);
        failed = submitted != static_cast<int>(requests); // what was left out would never be answered
    }
    while (!failed && answered < requests) {
        io_uring_cqe* answer = nullptr;
        const int waited = io_uring_wait_cqe(ring, &answer);
        if (waited == -EINTR)
            continue;
        if (waited < 0) {
            failed = true;
            break;
        }
        const std::uint64_t data = io_uring_cqe_get_data64(answer);
        if ((data & kReadRequest) != 0) {
            const std::size_t i = data & kEntryMask;
            results[i] = answer->res >= 0 ? answer->res : -1;
            if (answer->res == -EAGAIN)
                again.push_back(i);
        }
        io_uring_cqe_seen(ring, answer);
        ++answered;
    }
    if (failed) {
        // The ring is given up for good, with whatever it still holds; this batch and the
        // next are read one by one.
        io_uring_queue_exit(ring);
        delete ring;
        m_ring = nullptr;
        return ReadOneByOne(folder, entries, results);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->kind != EntryKind::File)
            ReadOne(folder, i, *entries[i], results[i]);
    }
    for (std::size_t i : again)
        ReadOne(folder, i, *entries[i], results[i]);
}

} // namespace platform
