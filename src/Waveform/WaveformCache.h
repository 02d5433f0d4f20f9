#pragma once

#include "Waveform/WaveformModels.h"

#include <QFuture>
#include <QString>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

class SerialTaskQueue;

// The key of one cached analysis: the movie file as it is on disk, the analysed track, the
// versions of the analysis and of the colour pipeline, and where the track's sound is placed on
// the item's timeline. Any change of these names another file: an analysis made while the sound
// was placed otherwise (by an earlier rule of where a movie's tracks lie) is never drawn.
struct WaveformCacheFingerprint {
    QString canonicalPath;
    // 0 when the file system gives none.
    int64_t fileSize = 0;
    // Seconds since 1970-01-01 00:00 UTC; 0 when the file system gives none.
    double modificationTime = 0;
    int32_t audioTrackID = 0;
    int64_t audioDurationValue = 0;
    int32_t audioDurationTimescale = 0;
    double sampleRate = 0;
    int channelCount = 0;
    int algorithmVersion = 0;
    // The colour pipeline's version; the only one there is.
    int colorRenderingVersion = 1;
    // Where the track's sound lies on the item's timeline: its stretches in order, each as its
    // start and end there and where in its media it begins (see placementText).
    QString soundPlacement;

    // Reads the file's size and modification date; the error text is the file system's.
    static std::expected<WaveformCacheFingerprint, QString>
    make(const QString& url, const AudioTrackDescriptor& source,
         const WaveformAnalysisConfiguration& configuration);

    // 64 lower-case hexadecimal digits: the SHA-256 of the eleven fields as text, joined by the
    // unit separator; it names the cache file.
    QString stableKey() const;

    // The stretches as text: "start end mediaStart" each, the times as reduced fractions of a
    // second ("+inf" for an end that never comes), the media start in ticks of the track's clock,
    // joined by ";". Every field of a stretch is in it: a placement rule that changes any of them
    // changes the key.
    static QString placementText(const std::vector<MovieTimeline::Segment>& placement);

    bool operator==(const WaveformCacheFingerprint&) const = default;
};

// Why a store failed: an analysis without a complete colour timeline, or the file system.
struct WaveformCacheError {
    enum class Kind { invalidSpectralColorTimeline, fileSystem };
    Kind kind = Kind::fileSystem;
    // The file system's reason; empty for the colour timeline case.
    QString detail;

    static WaveformCacheError invalidSpectralColorTimeline() {
        return {Kind::invalidSpectralColorTimeline, {}};
    }
    static WaveformCacheError fileSystem(QString detail) {
        return {Kind::fileSystem, std::move(detail)};
    }

    // English in every language of the interface.
    QString description() const;

    bool operator==(const WaveformCacheError&) const = default;
};

// Finished analyses on disk, one binary property list per movie file and audio track, bounded
// in total size with the least recently loaded or stored files removed first.
//
// Every file operation runs on the cache's own worker thread, one at a time in the order the
// calls arrive, so reads and writes of different callers never overlap and the main thread
// never waits for the disk. The asynchronous forms finish their futures on that worker thread
// (a QFutureWatcher brings the outcome to its own thread); the blocking forms wait for their
// turn and are for callers that are not the main thread's event loop (benchmarks, tests).
class WaveformCache {
public:
    using LoadResult = std::optional<WaveformAnalysisData>;
    using StoreResult = std::expected<void, WaveformCacheError>;

    // The user's caches folder / "com.tesvar.orsan" / "Waveforms".
    static QString defaultDirectory();

    // Touches nothing on disk. Without a folder the default one is used.
    WaveformCache(std::optional<QString> directory, int64_t maximumBytes);
    // Runs the work already queued first.
    ~WaveformCache();
    WaveformCache(const WaveformCache&) = delete;
    WaveformCache& operator=(const WaveformCache&) = delete;

    const QString& directory() const { return m_directory; }
    int64_t maximumBytes() const { return m_maximumBytes; }

    // Every unusable file (unreadable, foreign, another key's, inconsistent) is removed and
    // reported as a miss. A valid file is touched, so that it is the last to be cleaned up.
    QFuture<LoadResult> load(const WaveformCacheFingerprint& fingerprint) const;
    // Refuses an analysis without its full colour timeline before anything is created; then
    // writes atomically (a reader never sees half a file) and trims the folder to its bound.
    QFuture<StoreResult> store(std::shared_ptr<const WaveformAnalysisData> analysis,
                               const WaveformCacheFingerprint& fingerprint) const;
    // Removes the oldest cache files while the folder holds more than the bound, and what stores
    // killed midway left behind once it is a minute old.
    QFuture<std::expected<void, QString>> cleanupIfNeeded() const;

    LoadResult loadAndWait(const WaveformCacheFingerprint& fingerprint) const;
    StoreResult storeAndWait(const WaveformAnalysisData& analysis,
                             const WaveformCacheFingerprint& fingerprint) const;
    std::expected<void, QString> cleanupIfNeededAndWait() const;

    // The file a fingerprint is kept in.
    QString fileName(const WaveformCacheFingerprint& fingerprint) const;

private:
    LoadResult loadOnWorker(const WaveformCacheFingerprint& fingerprint) const;
    StoreResult storeOnWorker(const WaveformAnalysisData& analysis,
                              const WaveformCacheFingerprint& fingerprint) const;
    std::expected<void, QString> cleanupOnWorker() const;
    // Removes the temporary files of stores that never finished, once they are a minute old.
    void removeStaleTemporaryFiles() const;

    QString m_directory;
    int64_t m_maximumBytes = 0;
    std::unique_ptr<SerialTaskQueue> m_worker;
};
