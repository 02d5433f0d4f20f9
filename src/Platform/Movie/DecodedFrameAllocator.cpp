#include "Platform/Movie/DecodedFrameAllocator.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Planes start on this boundary, and this much is left after each one: FFmpeg's vector code
// reads a little past the end of a plane.
constexpr size_t kPlaneAlignment = 64;
constexpr size_t kPlanePadding = 128;

size_t roundedUpTo(size_t value, size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

DecodedFrameAllocator::DecodedFrameAllocator(FrameCount frameCount)
    : m_frameCount(std::move(frameCount)) {}

void DecodedFrameAllocator::install(AVCodecContext* codec) {
    if ((codec->codec->capabilities & AV_CODEC_CAP_DR1) == 0) {
        return;
    }
    codec->opaque = this;
    codec->get_buffer2 = &DecodedFrameAllocator::getBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
    // Until version 60, frame threads hand a custom allocator's calls to one thread unless it
    // is declared safe to call from several at once, as this one is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    codec->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

void DecodedFrameAllocator::share(std::shared_ptr<PictureMemoryPool> pool) {
    std::lock_guard lock(m_mutex);
    m_shared = std::move(pool);
}

std::shared_ptr<PictureMemoryPool> DecodedFrameAllocator::pool() const {
    std::lock_guard lock(m_mutex);
    return m_pool;
}

// Called on the codec's threads, several at once when it decodes frames in parallel.
int DecodedFrameAllocator::getBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
    auto* self = static_cast<DecodedFrameAllocator*>(codec->opaque);
    if (self == nullptr || codec->codec_type != AVMEDIA_TYPE_VIDEO || codec->hw_frames_ctx) {
        return avcodec_default_get_buffer2(codec, frame, flags);
    }
    if (const int filled = self->fill(codec, frame); filled <= 0) {
        return filled;
    }
    return avcodec_default_get_buffer2(codec, frame, flags);
}

// 0 when the frame got a block, a negative error, or 1 when FFmpeg's allocator is to serve it.
int DecodedFrameAllocator::fill(AVCodecContext* codec, AVFrame* frame) {
    std::shared_ptr<PictureMemoryPool> pool;
    Layout layout;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pool || m_layout.format != frame->format || m_layout.width != frame->width ||
            m_layout.height != frame->height) {
            Layout fresh;
            if (!layOut(codec, frame, &fresh)) {
                return 1;
            }
            // Frames of the earlier size keep their pool until they are gone.
            m_pool = m_shared && m_shared->blockBytes() == roundedUpTo(fresh.bytes, kPlaneAlignment)
                         ? m_shared
                         : PictureMemoryPool::make(fresh.bytes, m_frameCount(fresh.bytes));
            m_layout = fresh;
            if (!m_pool) {
                return 1;
            }
        }
        pool = m_pool;
        layout = m_layout;
    }
    AVBufferRef* buffer = pool->lendBuffer();
    if (buffer == nullptr) {
        return AVERROR(ENOMEM);
    }
    frame->buf[0] = buffer;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        frame->data[i] = i < layout.planes ? buffer->data + layout.offset[i] : nullptr;
        frame->linesize[i] = i < layout.planes ? layout.linesize[i] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

// Lines as wide as the codec needs, widened until every plane's line meets the codec's
// alignment (lines are never aligned one by one: some codecs rely on the chroma line being
// exactly half the luma line); planes one after another in one block.
bool DecodedFrameAllocator::layOut(AVCodecContext* codec, const AVFrame* frame, Layout* layout) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0 ||
        frame->width <= 0 || frame->height <= 0 ||
        av_image_check_size2(frame->width, frame->height, INT64_MAX, format, 0, codec) < 0) {
        return false;
    }
    int width = frame->width;
    int height = frame->height;
    int lineAlignment[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(codec, &width, &height, lineAlignment);
    int linesize[4] = {};
    for (;;) {
        if (av_image_fill_linesizes(linesize, format, width) < 0) {
            return false;
        }
        bool unaligned = false;
        for (int i = 0; i < 4; ++i) {
            unaligned |= lineAlignment[i] > 0 && linesize[i] % lineAlignment[i] != 0;
        }
        if (!unaligned) {
            break;
        }
        // Doubles the lowest set bit of the width: the next wider width with more alignment.
        width += width & ~(width - 1);
    }
    ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t planeBytes[4] = {};
    if (av_image_fill_plane_sizes(planeBytes, format, height, lines) < 0) {
        return false;
    }
    Layout result;
    result.format = frame->format;
    result.width = frame->width;
    result.height = frame->height;
    size_t offset = 0;
    for (int i = 0; i < 4 && planeBytes[i] > 0; ++i) {
        result.linesize[i] = linesize[i];
        result.offset[i] = offset;
        offset += roundedUpTo(planeBytes[i] + kPlanePadding, kPlaneAlignment);
        result.planes = i + 1;
    }
    if (result.planes == 0) {
        return false;
    }
    result.bytes = offset;
    *layout = result;
    return true;
}
