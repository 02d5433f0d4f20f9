#include "Platform/Movie/PictureMemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
}

namespace {

struct BufferRelease {
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
using Buffer = std::unique_ptr<AVBufferRef, BufferRelease>;

std::set<const uint8_t*> addressesOf(const std::vector<Buffer>& buffers) {
    std::set<const uint8_t*> addresses;
    for (const Buffer& buffer : buffers) {
        addresses.insert(buffer->data);
    }
    return addresses;
}

} // namespace

// Blocks that come back are lent again, so a pool of four serves any number of frames four at
// a time without new memory; a fifth at once grows it by one block, which it keeps.
TEST(PictureMemoryPool, BlocksThatComeBackAreLentAgainAndAFullPoolGrowsByOne) {
    const auto pool = PictureMemoryPool::make(1000, 4);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->blockBytes(), 1024u); // a multiple of 64
    std::vector<Buffer> first;
    for (int i = 0; i < 4; ++i) {
        first.emplace_back(pool->lendBuffer());
        ASSERT_TRUE(first.back());
        EXPECT_EQ(first.back()->size, 1024u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first.back()->data) % 64, 0u);
        std::memset(first.back()->data, i, 1024);
    }
    const std::set<const uint8_t*> blocks = addressesOf(first);
    EXPECT_EQ(blocks.size(), 4u);
    EXPECT_EQ(pool->counts(), (PictureMemoryPool::Counts{4, 4, 0, 4}));

    first.clear();
    EXPECT_EQ(pool->counts().lentBlocks, 0u);
    for (int round = 0; round < 3; ++round) {
        std::vector<Buffer> again;
        for (int i = 0; i < 4; ++i) {
            again.emplace_back(pool->lendBuffer());
        }
        EXPECT_EQ(addressesOf(again), blocks);
    }
    EXPECT_EQ(pool->counts().grownBlocks, 0u);

    std::vector<Buffer> five;
    for (int i = 0; i < 5; ++i) {
        five.emplace_back(pool->lendBuffer());
    }
    EXPECT_EQ(addressesOf(five).size(), 5u);
    EXPECT_EQ(pool->counts(), (PictureMemoryPool::Counts{4, 5, 1, 5}));
    five.clear();
    std::vector<Buffer> afterGrowth;
    for (int i = 0; i < 5; ++i) {
        afterGrowth.emplace_back(pool->lendBuffer());
    }
    EXPECT_EQ(pool->counts().grownBlocks, 1u);
}

// Images over blocks go back to the pool with their last copy; the pool outlives its owner
// as long as one of its blocks is out.
TEST(PictureMemoryPool, AnImageKeepsItsPoolAndGivesItsBlockBackWithItsLastCopy) {
    auto pool = PictureMemoryPool::make(64 * 4 * 32, 2);
    const std::weak_ptr<PictureMemoryPool> watch = pool;
    QImage image = pool->lendImage(64, 32, 64 * 4, QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(64, 32));
    EXPECT_EQ(image.bytesPerLine(), 64 * 4);
    const uchar* block = image.constBits();
    // Written in place, not copied.
    image.fill(qRgb(10, 20, 30));
    EXPECT_EQ(image.constBits(), block);
    QImage copy = image;
    EXPECT_EQ(pool->counts().lentBlocks, 1u);
    image = QImage();
    EXPECT_EQ(pool->counts().lentBlocks, 1u);

    pool.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(copy.pixel(5, 5), qRgb(10, 20, 30));
    copy = QImage();
    EXPECT_TRUE(watch.expired());

    // More than a block holds is not lent.
    const auto small = PictureMemoryPool::make(64 * 4 * 32, 1);
    EXPECT_TRUE(small->lendImage(64, 33, 64 * 4, QImage::Format_RGB32).isNull());
    EXPECT_EQ(small->counts().lentBlocks, 0u);
}

// Writing the pool in touches only blocks nobody holds: the contents of a lent block stay as
// its holder wrote them, on another thread at the same time, and a block written in is lent
// before a fresh one.
TEST(PictureMemoryPool, WritingInLeavesLentBlocksAloneAndResidentBlocksAreLentFirst) {
    constexpr size_t kBytes = size_t{3} << 20;
    const auto pool = PictureMemoryPool::make(kBytes, 6);
    Buffer held(pool->lendBuffer());
    ASSERT_TRUE(held);
    std::memset(held->data, 0xAB, kBytes);
    EXPECT_EQ(pool->counts().residentBlocks, 1u);

    std::thread writer([&] {
        for (int pass = 0; pass < 20; ++pass) {
            std::memset(held->data, 0xAB, kBytes);
        }
    });
    int written = 0;
    while (pool->makeOneBlockResident()) {
        ++written;
    }
    writer.join();
    EXPECT_EQ(written, 5);
    EXPECT_EQ(pool->counts(), (PictureMemoryPool::Counts{6, 6, 0, 1}));
    for (size_t i = 0; i < kBytes; i += 4093) {
        ASSERT_EQ(held->data[i], 0xAB) << i;
    }
    EXPECT_FALSE(pool->makeOneBlockResident());

    // A stop asked for at once leaves the block fresh.
    const auto other = PictureMemoryPool::make(kBytes, 2);
    EXPECT_TRUE(other->makeOneBlockResident([] { return true; }));
    EXPECT_EQ(other->counts().residentBlocks, 0u);
    EXPECT_TRUE(other->makeOneBlockResident());
    // The written one is lent before the fresh one.
    Buffer first(other->lendBuffer());
    EXPECT_EQ(other->counts().residentBlocks, 1u);
    Buffer second(other->lendBuffer());
    EXPECT_EQ(other->counts().residentBlocks, 2u);
}
