#pragma once

#include <QString>

// FFmpeg's own words for its error codes, for error values and log lines.
namespace FFmpegError {

// "Invalid data found when processing input" for AVERROR_INVALIDDATA.
QString text(int code);

} // namespace FFmpegError
