/*
 * Turns an FFmpeg error code into a QString through a zeroed stack buffer.
 */
#include "Platform/Movie/FFmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

QString FFmpegError::text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}
