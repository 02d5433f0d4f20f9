#pragma once

#include "Platform/Movie/PictureMemoryPool.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

struct AVCodecContext;
struct AVFrame;

// Where a video decoder's frames live: blocks of a PictureMemoryPool, one block per frame with
// its planes laid out as FFmpeg's own allocator lays them out (lines and planes aligned as the
// codec asks, padding after each plane for its vector reads). The pool is sized once, when the
// codec asks for its first frame of a size and format, for as many frames as `frameCount`
// says; a frame that is dropped hands its block to the next one. So a walk through a group of
// pictures reuses the memory of the frames before it instead of faulting in fresh memory.
//
// Codecs that cannot take buffers from outside, and hardware frames, keep FFmpeg's allocator.
//
// Threads: the decoder's thread installs it and reads the pool; the codec's own threads ask it
// for frames, several at once; the lock guards the layout and the pool between them.
class DecodedFrameAllocator {
public:
    // How many frames of `frameBytes` each the pool is sized for.
    using FrameCount = std::function<size_t(size_t frameBytes)>;

    explicit DecodedFrameAllocator(FrameCount frameCount);
    DecodedFrameAllocator(const DecodedFrameAllocator&) = delete;
    DecodedFrameAllocator& operator=(const DecodedFrameAllocator&) = delete;

    // Makes the codec take its frames from here; before avcodec_open2. The allocator must
    // outlive the codec context; frames may outlive both.
    void install(AVCodecContext* codec);

    // Frames whose blocks are as large as this pool's come from it instead of a pool of their
    // own: the pool of another decoder of the same movie, which the two then share. Before the
    // first frame.
    void share(std::shared_ptr<PictureMemoryPool> pool);

    // The pool of the present frame size; null before the first frame.
    std::shared_ptr<PictureMemoryPool> pool() const;

private:
    struct Layout {
        int format = -1;
        int width = 0;
        int height = 0;
        int linesize[4] = {};
        size_t offset[4] = {};
        int planes = 0;
        size_t bytes = 0;
    };

    static int getBuffer(AVCodecContext* codec, AVFrame* frame, int flags);
    int fill(AVCodecContext* codec, AVFrame* frame);
    static bool layOut(AVCodecContext* codec, const AVFrame* frame, Layout* layout);

    FrameCount m_frameCount;
    mutable std::mutex m_mutex;
    Layout m_layout;
    std::shared_ptr<PictureMemoryPool> m_pool;
    std::shared_ptr<PictureMemoryPool> m_shared;
};
