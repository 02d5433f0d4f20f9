#pragma once

#include "Platform/Movie/MovieEditLists.h"

#include <QString>
#include <expected>
#include <memory>
#include <optional>

struct AVFormatContext;
struct AVIOInterruptCB;

// The one way a movie file reaches FFmpeg: inspection, decoding and movie audio all open their
// files here, so that one set of guards stands between a path (from a project, a drop, a
// bookmark) and FFmpeg.
//
// Only absolute paths of regular files are opened, and FFmpeg only ever sees them as a "file:"
// URL with the file protocol alone allowed, so a name such as "concat:a|b", "pipe:0" or
// "http://…" can never reach another protocol, and a FIFO or a device is never opened. Only the
// demuxers of movie and audio files are allowed: playlists and concatenation scripts, which
// would make FFmpeg read further files named inside them, are refused.
//
// Opening is blocking (it reads the container's header and the streams' parameters): call it
// off the main thread.
class MovieFileOpener {
public:
    struct Error {
        enum class Kind {
            // Not an absolute path (a relative name, or a URL of some protocol).
            notAbsolutePath,
            // Missing, or not a regular file (a folder, a FIFO, a device).
            notRegularFile,
            // FFmpeg did not recognise or could not read the container.
            cannotOpen,
            // The container opened but its streams could not be read.
            cannotReadStreams,
        };
        Kind kind = Kind::cannotOpen;
        // The system's or FFmpeg's words; empty where the path was refused before either was
        // asked.
        QString detail;

        // The detail, or what refused the path: "not an absolute file path", "not a regular
        // file".
        QString reason() const;
        // For log lines, one word unless FFmpeg's or the system's words say more: the detail,
        // or the reason joined by hyphens ("not-a-regular-file").
        QString logText() const;
        bool operator==(const Error&) const = default;
    };

    struct InputCloser {
        void operator()(AVFormatContext* input) const;
    };
    // An opened container whose streams' parameters are read.
    using Input = std::unique_ptr<AVFormatContext, InputCloser>;

    // `interrupt`, when given, is asked during every blocking read, from opening on, whether to
    // give up; a read it stops fails with FFmpeg's AVERROR_EXIT.
    static std::expected<Input, Error> open(const QString& path,
                                            const AVIOInterruptCB* interrupt = nullptr);

    // An input whose QuickTime or MP4 tracks give their media's own times, with the edit lists
    // that place those media on the movie's timeline, read from the file (see MovieTimeline): the
    // demuxer is told to leave the edit lists alone, since it drops a frame that an edit starts
    // inside and moves the frames after it. Any other file (and one whose edit lists cannot be
    // read, a compressed movie box among them, where the demuxer applies them as it can, and one
    // whose streams are not its tracks one to one in the file's order) opens as open() opens it,
    // without edit lists.
    struct WithEditLists {
        Input input;
        std::optional<MovieEditLists> editLists;
    };
    static std::expected<WithEditLists, Error>
    openWithEditLists(const QString& path, const AVIOInterruptCB* interrupt = nullptr);

private:
    static std::expected<Input, Error>
    openInput(const QString& path, const AVIOInterruptCB* interrupt, bool leaveEditListsAlone);
};
