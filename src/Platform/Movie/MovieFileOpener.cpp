#include "Platform/Movie/MovieFileOpener.h"

#include "Platform/Movie/FFmpegError.h"
#include "Platform/SystemErrorText.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Movie containers and the audio files an audio track may come in. Playlists (hls, dash),
// concatenation scripts (concat), image sequences and other demuxers that open further files
// named inside the file are left out on purpose.
constexpr const char* kAllowedFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mxf,mpegts,"
                                        "mpeg,mpegvideo,dv,flv,asf,ogg,wav,w64,aiff,mp3,flac,caf";

bool streamsAreTheTracks(const AVFormatContext& input, const MovieEditLists& editLists) {
    if (input.nb_streams != editLists.tracks.size()) {
        return false;
    }
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        // The demuxer keeps the ID's 32 bits in a signed number.
        if (static_cast<uint32_t>(input.streams[i]->id) != editLists.tracks[i].trackID) {
            return false;
        }
    }
    return true;
}

} // namespace

QString MovieFileOpener::Error::reason() const {
    if (!detail.isEmpty()) {
        return detail;
    }
    switch (kind) {
    case Kind::notAbsolutePath:
        return QStringLiteral("not an absolute file path");
    case Kind::notRegularFile:
        return QStringLiteral("not a regular file");
    case Kind::cannotOpen:
        return QStringLiteral("cannot open the container");
    case Kind::cannotReadStreams:
        return QStringLiteral("cannot read the streams");
    }
    return {};
}

QString MovieFileOpener::Error::logText() const {
    return detail.isEmpty() ? reason().replace(u' ', u'-') : detail;
}

void MovieFileOpener::InputCloser::operator()(AVFormatContext* input) const {
    avformat_close_input(&input);
}

std::expected<MovieFileOpener::Input, MovieFileOpener::Error>
MovieFileOpener::open(const QString& path, const AVIOInterruptCB* interrupt) {
    return openInput(path, interrupt, /*leaveEditListsAlone=*/false);
}

std::expected<MovieFileOpener::WithEditLists, MovieFileOpener::Error>
MovieFileOpener::openWithEditLists(const QString& path, const AVIOInterruptCB* interrupt) {
    // The edit lists are read from the file's own bytes, as a regular file only (RegularFile
    // opens nothing else and never waits); the demuxer then opens it behind the guards below.
    if (!path.startsWith(u'/')) {
        return std::unexpected(Error{Error::Kind::notAbsolutePath, {}});
    }
    std::optional<MovieEditLists> editLists = MovieEditLists::read(path);
    auto input = openInput(path, interrupt, /*leaveEditListsAlone=*/editLists.has_value());
    if (!input) {
        return std::unexpected(input.error());
    }
    // Boxes of a QuickTime file in a file some other demuxer took: its times are that demuxer's.
    if (editLists && std::strstr((*input)->iformat->name, "mov") == nullptr) {
        editLists.reset();
    }
    // The demuxer makes a stream of each track, in the file's order, with the track's ID: where
    // the streams are not the tracks read, one to one, a track's edits could reach another's
    // media, and the demuxer reads the edit lists itself after all.
    if (editLists && !streamsAreTheTracks(**input, *editLists)) {
        editLists.reset();
        input = openInput(path, interrupt, /*leaveEditListsAlone=*/false);
        if (!input) {
            return std::unexpected(input.error());
        }
    }
    return WithEditLists{std::move(*input), std::move(editLists)};
}

std::expected<MovieFileOpener::Input, MovieFileOpener::Error>
MovieFileOpener::openInput(const QString& path, const AVIOInterruptCB* interrupt,
                           bool leaveEditListsAlone) {
    if (!path.startsWith(u'/')) {
        return std::unexpected(Error{Error::Kind::notAbsolutePath, {}});
    }
    const QByteArray localPath = QFile::encodeName(path);
    struct stat status {};
    if (::stat(localPath.constData(), &status) != 0) {
        return std::unexpected(
            Error{Error::Kind::notRegularFile, SystemErrorText::localized(errno)});
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(Error{Error::Kind::notRegularFile, {}});
    }

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kAllowedFormats, 0);
    if (leaveEditListsAlone) {
        av_dict_set(&options, "ignore_editlist", "1", 0);
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) {
        av_dict_free(&options);
        return std::unexpected(Error{Error::Kind::cannotOpen, FFmpegError::text(AVERROR(ENOMEM))});
    }
    if (interrupt != nullptr) {
        raw->interrupt_callback = *interrupt;
    }
    const QByteArray url = QByteArrayLiteral("file:") + localPath;
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return std::unexpected(Error{Error::Kind::cannotOpen, FFmpegError::text(opened)});
    }
    Input input(raw);
    const int found = avformat_find_stream_info(raw, nullptr);
    if (found < 0) {
        return std::unexpected(Error{Error::Kind::cannotReadStreams, FFmpegError::text(found)});
    }
    return input;
}
