#include "Platform/Movie/PictureMemoryPool.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
#include <libavutil/buffer.h>
}

namespace {

constexpr size_t kBlockAlignment = 64;
constexpr size_t kHugePage = size_t{2} << 20;

size_t roundedUp(size_t value, size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

size_t pageBytes() {
    static const size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<size_t>(page) : size_t{4096};
    }();
    return bytes;
}

} // namespace

// What a lent block carries back: the pool stays as long as one of its blocks is out.
struct PictureMemoryPool::Loan {
    std::shared_ptr<PictureMemoryPool> pool;
    uint8_t* block = nullptr;

    static void returnBuffer(void* opaque, uint8_t*) { end(opaque); }
    static void returnImage(void* info) { end(info); }
    static void end(void* loan) {
        std::unique_ptr<Loan> owned(static_cast<Loan*>(loan));
        owned->pool->giveBack(owned->block);
    }
};

std::shared_ptr<PictureMemoryPool> PictureMemoryPool::make(size_t blockBytes, size_t blockCount) {
    if (blockBytes == 0 || blockCount == 0) {
        return nullptr;
    }
    return std::shared_ptr<PictureMemoryPool>(
        new PictureMemoryPool(roundedUp(blockBytes, kBlockAlignment), blockCount));
}

PictureMemoryPool::PictureMemoryPool(size_t blockBytes, size_t blockCount)
    : m_blockBytes(blockBytes)
    , m_blockCount(blockCount) {
    // One mapping on a huge-page boundary, so that the system can back it with huge pages.
    const size_t bytes = roundedUp(blockBytes * blockCount, kHugePage);
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    m_freeResident.reserve(blockCount);
    if (mapped == MAP_FAILED) {
        // Every block comes from the heap then, as the pool grows.
        m_blockCount = 0;
        return;
    }
    auto* start = static_cast<uint8_t*>(mapped);
    auto* aligned =
        reinterpret_cast<uint8_t*>(roundedUp(reinterpret_cast<uintptr_t>(start), kHugePage));
    if (aligned > start) {
        munmap(start, static_cast<size_t>(aligned - start));
    }
    const size_t tail = kHugePage - static_cast<size_t>(aligned - start);
    if (tail > 0) {
        munmap(aligned + bytes, tail);
    }
    m_mapping = aligned;
    m_mappingBytes = bytes;
    // A hint: without huge pages the blocks work the same, with more faults.
    madvise(m_mapping, m_mappingBytes, MADV_HUGEPAGE);
    // Lent from the start of the mapping on, the order in which they are written in.
    m_freeFresh.reserve(blockCount);
    for (size_t i = blockCount; i > 0; --i) {
        m_freeFresh.push_back(m_mapping + (i - 1) * blockBytes);
    }
}

PictureMemoryPool::~PictureMemoryPool() {
    for (uint8_t* block : m_grown) {
        std::free(block);
    }
    if (m_mapping != nullptr) {
        munmap(m_mapping, m_mappingBytes);
    }
}

PictureMemoryPool::Counts PictureMemoryPool::counts() const {
    std::lock_guard lock(m_mutex);
    return Counts{m_blockCount, m_blockCount + m_grown.size() - m_freeFresh.size(), m_grown.size(),
                  m_lent};
}

uint8_t* PictureMemoryPool::take() {
    std::lock_guard lock(m_mutex);
    uint8_t* block = nullptr;
    if (!m_freeResident.empty()) {
        block = m_freeResident.back();
        m_freeResident.pop_back();
    } else if (!m_freeFresh.empty()) {
        block = m_freeFresh.back();
        m_freeFresh.pop_back();
    } else {
        block = static_cast<uint8_t*>(std::aligned_alloc(kBlockAlignment, m_blockBytes));
        if (block == nullptr) {
            return nullptr;
        }
        m_grown.push_back(block);
        m_freeResident.reserve(m_blockCount + m_grown.size());
    }
    ++m_lent;
    return block;
}

void PictureMemoryPool::giveBack(uint8_t* block) {
    std::lock_guard lock(m_mutex);
    // Room was reserved for every block, so this allocates nothing.
    m_freeResident.push_back(block);
    --m_lent;
}

AVBufferRef* PictureMemoryPool::lendBuffer() {
    uint8_t* block = take();
    if (block == nullptr) {
        return nullptr;
    }
    auto* loan = new Loan{shared_from_this(), block};
    AVBufferRef* buffer = av_buffer_create(block, m_blockBytes, &Loan::returnBuffer, loan, 0);
    if (buffer == nullptr) {
        Loan::end(loan);
    }
    return buffer;
}

QImage PictureMemoryPool::lendImage(int width, int height, qsizetype bytesPerLine,
                                    QImage::Format format) {
    if (width <= 0 || height <= 0 || bytesPerLine <= 0 ||
        static_cast<size_t>(bytesPerLine) * static_cast<size_t>(height) > m_blockBytes) {
        return {};
    }
    uint8_t* block = take();
    if (block == nullptr) {
        return {};
    }
    auto* loan = new Loan{shared_from_this(), block};
    QImage image(block, width, height, bytesPerLine, format, &Loan::returnImage, loan);
    if (image.isNull()) {
        Loan::end(loan);
    }
    return image;
}

bool PictureMemoryPool::makeOneBlockResident(const std::function<bool()>& stop) {
    uint8_t* block = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_freeFresh.empty()) {
            return false;
        }
        // Out of the free list while it is written, so that nobody is lent it meanwhile.
        block = m_freeFresh.back();
        m_freeFresh.pop_back();
    }
    // One write per page makes the system back it (a whole huge page at its first write).
    // Stopped half-way, the block stays among the fresh ones.
    const size_t page = pageBytes();
    bool stopped = false;
    for (size_t offset = 0; offset < m_blockBytes; offset += page) {
        if (offset % kHugePage == 0 && stop && stop()) {
            stopped = true;
            break;
        }
        block[offset] = 0;
    }
    std::lock_guard lock(m_mutex);
    if (stopped) {
        m_freeFresh.push_back(block);
    } else {
        m_freeResident.push_back(block);
    }
    return true;
}
