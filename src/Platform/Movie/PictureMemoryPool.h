#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct AVBufferRef;

// Equal blocks of memory for pictures (one movie's decoded frames, or its rendered images),
// lent again and again. Memory the process has not written yet is dear: the system has to
// find, clear and map every page on first touch, and on a virtual machine that hands unused
// memory back to its host it costs many times over. A walk through a group of pictures in
// fresh memory spends most of its time there. So the pool is sized once, its blocks sit in one
// mapping (with huge pages where the system offers them, fewer and cheaper faults), and a
// block that comes back is lent again; makeOneBlockResident() writes the blocks in before they
// are first needed, while the owner has nothing else to do.
//
// When every block is lent the pool grows by one block from the heap and keeps it. Memory
// goes back to the system only when the pool and every block lent from it are gone: the
// loans hold the pool.
//
// Thread-safe: blocks are lent and come back on any thread.
class PictureMemoryPool : public std::enable_shared_from_this<PictureMemoryPool> {
public:
    struct Counts {
        size_t blocks = 0;         // sized for, at the start
        size_t residentBlocks = 0; // written at least once, grown ones included
        size_t grownBlocks = 0;    // added since the start, when every block was lent
        size_t lentBlocks = 0;     // out now
        bool operator==(const Counts&) const = default;
    };

    // Blocks of at least `blockBytes` each (rounded up to a multiple of 64, the alignment of
    // every block). Null when blockBytes or blockCount is 0.
    static std::shared_ptr<PictureMemoryPool> make(size_t blockBytes, size_t blockCount);
    ~PictureMemoryPool();
    PictureMemoryPool(const PictureMemoryPool&) = delete;
    PictureMemoryPool& operator=(const PictureMemoryPool&) = delete;

    size_t blockBytes() const { return m_blockBytes; }
    Counts counts() const;

    // A block as an FFmpeg buffer of blockBytes(); it comes back when the last reference to
    // the buffer goes. Resident blocks are lent first. Null when no memory is left.
    AVBufferRef* lendBuffer();
    // A block as an image over its first bytesPerLine × height bytes (which must fit); it
    // comes back when the last copy of the image goes. A null image when no memory is left.
    QImage lendImage(int width, int height, qsizetype bytesPerLine, QImage::Format format);

    // Writes one block that was never written, unless `stop` says to stop first (asked every
    // huge page's worth). False when every block was resident already.
    bool makeOneBlockResident(const std::function<bool()>& stop = {});

private:
    struct Loan;
    PictureMemoryPool(size_t blockBytes, size_t blockCount);
    uint8_t* take();
    void giveBack(uint8_t* block);

    const size_t m_blockBytes;
    // Blocks in the mapping: none when it could not be made.
    size_t m_blockCount;
    uint8_t* m_mapping = nullptr;
    size_t m_mappingBytes = 0;

    mutable std::mutex m_mutex;
    // Free blocks already written, lent first (the last one back is lent next: warm in the
    // caches), and free blocks never written.
    std::vector<uint8_t*> m_freeResident;
    std::vector<uint8_t*> m_freeFresh;
    std::vector<uint8_t*> m_grown;
    size_t m_lent = 0;
};
