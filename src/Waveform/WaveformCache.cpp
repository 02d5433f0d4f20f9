/*
 * Keeps waveform analyses on disk as binary property lists, one file per fingerprint, and bounds
 * their total size. A fingerprint describes the movie file, its audio track and the algorithm; its
 * hash names the cache file, and a copy inside the record is compared again on loading. Loads,
 * stores and cleanups are queued on the cache's one worker, and the waiting variants block on the
 * same futures. A store writes the record and then cleans up; a successful load renews the file's
 * date, and the cleanup removes the entries with the oldest dates first.
 */
#include "Waveform/WaveformCache.h"

#include "Platform/AtomicFile.h"
#include "Platform/NumberText.h"
#include "Platform/RegularFile.h"
#include "Platform/SerialTaskQueue.h"
#include "Platform/SystemErrorText.h"
#include "Platform/UuidText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <numeric>
#include <plist/plist.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Raise this when the keys or the layout of the record change: decodeRecord refuses a record with
// any other number, and the load then removes the file.
constexpr int64_t kFormatVersion = 3;
// Part of the fingerprint, so raising it changes every file name. Entries of the earlier number
// are then no longer looked up and stay until the cleanup reaches them by age.
constexpr int kColorRenderingVersion = 1;
const QString kExtension = QStringLiteral("owfc");

// Frees a whole tree from its root. Nodes put into a dictionary belong to it, so only the root is
// ever held by a PlistPointer.
struct CachePlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPointer = std::unique_ptr<void, CachePlistDeleter>;

// Integers are kept as unsigned 64-bit nodes; a negative value round-trips through its two's
// complement bits.
plist_t integerNode(int64_t value) {
    // For example, -1 is kept as 18446744073709551615, and integerValue's cast back to a signed
    // number gives -1 again.
    return plist_new_uint(static_cast<uint64_t>(value));
}

plist_t dataNode(const void* bytes, size_t length) {
    return plist_new_data(static_cast<const char*>(bytes), static_cast<uint64_t>(length));
}

// The typed readers of one dictionary entry; a missing key or a value of another type is none,
// which makes the whole record undecodable.
std::optional<int64_t> integerValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_UINT) {
        return std::nullopt;
    }
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<int64_t>(value);
}

// Refuses what does not fit instead of cutting it down: 3000000000 would otherwise wrap to
// -1294967296 and pass for a stored value.
std::optional<int32_t> int32Value(plist_t dictionary, const char* key) {
    const auto value = integerValue(dictionary, key);
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

std::optional<int> intValue(plist_t dictionary, const char* key) {
    return int32Value(dictionary, key);
}

// A whole number stands for a real as well, as property-list decoders allow.
std::optional<double> realValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr) {
        return std::nullopt;
    }
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Goes through the signed type first, because integerNode keeps negatives as two's
        // complement; a direct conversion would turn -1 into about 1.8e19.
        return static_cast<double>(static_cast<int64_t>(value));
    }
    return std::nullopt;
}

// Borrowed bytes inside a property-list node. They are valid only while the root of that tree
// lives, so whatever is kept must be copied before the root is freed.
struct DataView {
    const char* bytes = nullptr;
    size_t length = 0;
};

std::optional<DataView> dataValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_DATA) {
        return std::nullopt;
    }
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(node, &length);
    return DataView{bytes, static_cast<size_t>(length)};
}

std::optional<QString> stringValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) {
        return std::nullopt;
    }
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

// Returns a node without an owner; the caller must put it into a dictionary or free it. The keys
// must match those in fingerprintFromNode, or no stored record would decode.
plist_t fingerprintNode(const WaveformCacheFingerprint& fingerprint) {
    plist_t node = plist_new_dict();
    plist_dict_set_item(node, "canonicalPath",
                        plist_new_string(fingerprint.canonicalPath.toUtf8().constData()));
    plist_dict_set_item(node, "fileSize", integerNode(fingerprint.fileSize));
    plist_dict_set_item(node, "modificationTime", plist_new_real(fingerprint.modificationTime));
    plist_dict_set_item(node, "audioTrackID", integerNode(fingerprint.audioTrackID));
    plist_dict_set_item(node, "audioDurationValue", integerNode(fingerprint.audioDurationValue));
    plist_dict_set_item(node, "audioDurationTimescale",
                        integerNode(fingerprint.audioDurationTimescale));
    plist_dict_set_item(node, "sampleRate", plist_new_real(fingerprint.sampleRate));
    plist_dict_set_item(node, "channelCount", integerNode(fingerprint.channelCount));
    plist_dict_set_item(node, "algorithmVersion", integerNode(fingerprint.algorithmVersion));
    plist_dict_set_item(node, "colorRenderingVersion",
                        integerNode(fingerprint.colorRenderingVersion));
    plist_dict_set_item(node, "soundPlacement",
                        plist_new_string(fingerprint.soundPlacement.toUtf8().constData()));
    return node;
}

// Accepts a null node, which is what the dictionary lookup gives for a missing key. All eleven
// entries must be there with the right type, since a fingerprint with a guessed field could match
// the wrong audio.
std::optional<WaveformCacheFingerprint> fingerprintFromNode(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_DICT) {
        return std::nullopt;
    }
    const auto path = stringValue(node, "canonicalPath");
    const auto fileSize = integerValue(node, "fileSize");
    const auto modificationTime = realValue(node, "modificationTime");
    const auto audioTrackID = int32Value(node, "audioTrackID");
    const auto durationValue = integerValue(node, "audioDurationValue");
    const auto durationTimescale = int32Value(node, "audioDurationTimescale");
    const auto sampleRate = realValue(node, "sampleRate");
    const auto channelCount = intValue(node, "channelCount");
    const auto algorithmVersion = intValue(node, "algorithmVersion");
    const auto colorRenderingVersion = intValue(node, "colorRenderingVersion");
    const auto soundPlacement = stringValue(node, "soundPlacement");
    if (!path || !fileSize || !modificationTime || !audioTrackID || !durationValue ||
        !durationTimescale || !sampleRate || !channelCount || !algorithmVersion ||
        !colorRenderingVersion || !soundPlacement) {
        return std::nullopt;
    }
    // Filled by position, so the order must follow the declaration of the members. The channel
    // count and the two versions are all plain int: swapping them would still compile and make
    // every comparison with a wanted fingerprint unreliable.
    return WaveformCacheFingerprint{*path,
                                    *fileSize,
                                    *modificationTime,
                                    *audioTrackID,
                                    *durationValue,
                                    *durationTimescale,
                                    *sampleRate,
                                    *channelCount,
                                    *algorithmVersion,
                                    *colorRenderingVersion,
                                    *soundPlacement};
}

// Copies the bytes rather than casting the pointer, because data inside a property list need not
// be aligned for 16-bit access. The bytes 01 02 become 0x0201, which is 513. An odd last byte
// would be dropped, but decodeRecord has refused odd lengths by then.
std::vector<int16_t> decodeInt16(DataView data) {
    std::vector<int16_t> values(data.length / 2);
    // An empty entry may come with a null pointer, which memcpy must not be given even for a
    // length of zero.
    if (!values.empty()) {
        std::memcpy(values.data(), data.bytes, values.size() * sizeof(int16_t));
    }
    return values;
}

std::vector<uint8_t> bytes(DataView data) {
    const auto* first = reinterpret_cast<const uint8_t*>(data.bytes);
    return std::vector<uint8_t>(first, first + data.length);
}

// Readers multiply times by these rates and floor the products to integer indexes, so a rate
// that is not a finite positive number could never be read safely.
bool isUsableRate(double rate) {
    return std::isfinite(rate) && rate > 0;
}

// Turns the bytes of a cache file into an analysis, or into none when anything is missing,
// malformed or made for another fingerprint. It checks in stages: the container, the presence and
// type of each entry, then how the values fit together. The result holds copies only, so the
// caller may unmap or free the bytes afterwards.
std::optional<WaveformAnalysisData> decodeRecord(const char* bytes, size_t length,
                                                 const WaveformCacheFingerprint& wanted) {
    // The property-list functions take a 32-bit length; a longer file would be cut short by the
    // cast, so it is refused first. The binary check also keeps text property lists out.
    if (length == 0 || length > std::numeric_limits<uint32_t>::max() ||
        plist_is_binary(bytes, static_cast<uint32_t>(length)) == 0) {
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_bin(bytes, static_cast<uint32_t>(length), &raw);
    // Takes ownership before the first test, so that every return below frees the tree. A failed
    // parse leaves raw null, and then nothing is freed.
    const PlistPointer root(raw);
    if (raw == nullptr || plist_get_node_type(raw) != PLIST_DICT) {
        return std::nullopt;
    }
    const auto formatVersion = integerValue(raw, "formatVersion");
    const auto fingerprint = fingerprintFromNode(plist_dict_get_item(raw, "fingerprint"));
    const auto identityText = stringValue(raw, "renderIdentity");
    const auto assetDuration = realValue(raw, "assetDuration");
    const auto bucketRate = realValue(raw, "amplitudeBucketsPerSecond");
    const auto minData = dataValue(raw, "amplitudeMinData");
    const auto maxData = dataValue(raw, "amplitudeMaxData");
    const auto frameRate = realValue(raw, "spectralFramesPerSecond");
    const auto bandCount = intValue(raw, "spectralBandCount");
    const auto bandData = dataValue(raw, "spectralBandData");
    const auto colorData = dataValue(raw, "spectralColorData");
    const auto colorRate = realValue(raw, "spectralColorsPerSecond");
    const auto sampleRate = realValue(raw, "sampleRate");
    const auto channelCount = intValue(raw, "channelCount");
    const auto audioTrackID = int32Value(raw, "audioTrackID");
    if (!formatVersion || !fingerprint || !identityText || !assetDuration || !bucketRate ||
        !minData || !maxData || !frameRate || !bandCount || !bandData || !colorData || !colorRate ||
        !sampleRate || !channelCount || !audioTrackID) {
        return std::nullopt;
    }
    const auto identity = uuidFromText(*identityText);
    if (!identity) {
        return std::nullopt;
    }

    // The minimum and maximum arrays describe the same buckets, so they must be equally long and
    // made of whole 16-bit samples. The band bytes must fill whole frames: with 4 bands, 12 bytes
    // are 3 frames and 10 bytes are refused. The test for at least one band comes before the
    // remainder, which would otherwise divide by zero. Empty arrays pass.
    if (*formatVersion != kFormatVersion || !(*fingerprint == wanted) ||
        minData->length != maxData->length || minData->length % 2 != 0 || *bandCount < 1 ||
        bandData->length % static_cast<size_t>(*bandCount) != 0 || !std::isfinite(*assetDuration) ||
        *assetDuration < 0 || !isUsableRate(*colorRate) || !isUsableRate(*bucketRate) ||
        !isUsableRate(*frameRate)) {
        return std::nullopt;
    }
    // Computed only after the duration and the rate have been found finite and in range. The
    // colors take three bytes a frame, so an expected count of 100 needs exactly 300 bytes; a
    // shorter or longer timeline is refused.
    const auto colorFrames =
        WaveformAnalysisData::expectedColorFrameCount(*assetDuration, *colorRate);
    if (!colorFrames || colorData->length != static_cast<size_t>(*colorFrames) * 3) {
        return std::nullopt;
    }

    WaveformAnalysisData data;
    data.renderIdentity = *identity;
    data.assetDuration = *assetDuration;
    data.amplitudeBucketsPerSecond = *bucketRate;
    data.amplitudeMin = decodeInt16(*minData);
    data.amplitudeMax = decodeInt16(*maxData);
    data.spectralFramesPerSecond = *frameRate;
    data.spectralBandCount = *bandCount;
    // The leading colons are needed: the parameter named bytes hides the function of the same
    // name.
    data.spectralBands = ::bytes(*bandData);
    data.spectralColors = ::bytes(*colorData);
    data.spectralColorsPerSecond = *colorRate;
    data.sampleRate = *sampleRate;
    data.channelCount = *channelCount;
    data.audioTrackID = *audioTrackID;
    return data;
}

// Writes the keys that decodeRecord reads; a key added, renamed or given another type here must
// change there too. The arrays go in as raw memory, so 3 amplitude buckets make 6 bytes in each of
// the two amplitude entries.
QByteArray encodeRecord(const WaveformAnalysisData& analysis,
                        const WaveformCacheFingerprint& fingerprint) {
    const PlistPointer root(plist_new_dict());
    plist_t node = root.get();
    plist_dict_set_item(node, "formatVersion", integerNode(kFormatVersion));
    plist_dict_set_item(node, "fingerprint", fingerprintNode(fingerprint));
    plist_dict_set_item(node, "renderIdentity",
                        plist_new_string(uuidUtf8Text(analysis.renderIdentity).c_str()));
    plist_dict_set_item(node, "assetDuration", plist_new_real(analysis.assetDuration));
    plist_dict_set_item(node, "amplitudeBucketsPerSecond",
                        plist_new_real(analysis.amplitudeBucketsPerSecond));
    // The processor's own byte order is little-endian on every machine the program builds for.
    static_assert(std::endian::native == std::endian::little);
    plist_dict_set_item(
        node, "amplitudeMinData",
        dataNode(analysis.amplitudeMin.data(), analysis.amplitudeMin.size() * sizeof(int16_t)));
    plist_dict_set_item(
        node, "amplitudeMaxData",
        dataNode(analysis.amplitudeMax.data(), analysis.amplitudeMax.size() * sizeof(int16_t)));
    plist_dict_set_item(node, "spectralFramesPerSecond",
                        plist_new_real(analysis.spectralFramesPerSecond));
    plist_dict_set_item(node, "spectralBandCount", integerNode(analysis.spectralBandCount));
    plist_dict_set_item(node, "spectralBandData",
                        dataNode(analysis.spectralBands.data(), analysis.spectralBands.size()));
    plist_dict_set_item(node, "spectralColorData",
                        dataNode(analysis.spectralColors.data(), analysis.spectralColors.size()));
    plist_dict_set_item(node, "spectralColorsPerSecond",
                        plist_new_real(analysis.spectralColorsPerSecond));
    plist_dict_set_item(node, "sampleRate", plist_new_real(analysis.sampleRate));
    plist_dict_set_item(node, "channelCount", integerNode(analysis.channelCount));
    plist_dict_set_item(node, "audioTrackID", integerNode(analysis.audioTrackID));

    // The library allocates the buffer, and it must go back through the library's own free
    // function. The result is therefore a copy that no longer depends on it.
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &binary, &length);
    QByteArray result(binary, static_cast<qsizetype>(length));
    plist_to_bin_free(binary);
    return result;
}

// Runs work on the queue and hands its result over through a future.
template <class Work>
auto onQueue(SerialTaskQueue& queue, Work work) -> QFuture<decltype(work())> {
    using Result = decltype(work());
    // Shared between this call and the queued work, so the promise lives until the work has set
    // its result, even when the caller has dropped the future.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    // Started here and not inside the work, because the waiting calls of QFuture rely on the
    // started state and the caller may wait before the worker gets to it.
    promise->start();
    queue.async([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace

// Reads the file's present size and date, so a movie edited in place gets a new fingerprint and
// misses its old entry. The error is text with the path in front, ready for display.
std::expected<WaveformCacheFingerprint, QString>
WaveformCacheFingerprint::make(const QString& url, const AudioTrackDescriptor& source,
                               const WaveformAnalysisConfiguration& configuration) {
    // Resolves links and relative parts, so that different paths to one file share an entry. The
    // result is empty when the file does not exist, which is why that case is reported as ENOENT
    // without calling stat.
    const QString canonical = QFileInfo(url).canonicalFilePath();
    struct stat attributes {};
    if (canonical.isEmpty()) {
        return std::unexpected(
            QStringLiteral("%1: %2").arg(url, SystemErrorText::localized(ENOENT)));
    }
    if (::stat(QFile::encodeName(canonical).constData(), &attributes) != 0) {
        return std::unexpected(
            QStringLiteral("%1: %2").arg(canonical, SystemErrorText::localized(errno)));
    }
    WaveformCacheFingerprint fingerprint;
    fingerprint.canonicalPath = canonical;
    fingerprint.fileSize = static_cast<int64_t>(attributes.st_size);
    // Whole seconds plus the fraction: 10 s and 500000000 ns give 10.5.
    fingerprint.modificationTime = static_cast<double>(attributes.st_mtim.tv_sec) +
                                   static_cast<double>(attributes.st_mtim.tv_nsec) / 1e9;
    fingerprint.audioTrackID = source.trackID;
    fingerprint.audioDurationValue = source.duration.value();
    fingerprint.audioDurationTimescale = source.duration.timescale();
    fingerprint.sampleRate = source.sampleRate;
    fingerprint.channelCount = source.channelCount;
    fingerprint.algorithmVersion = configuration.algorithmVersion;
    fingerprint.colorRenderingVersion = kColorRenderingVersion;
    fingerprint.soundPlacement = placementText(source.placement);
    return fingerprint;
}

// Writes the segments in their given order, joined by semicolons, each as start, end, media start
// and rate. The same sound placed otherwise on the timeline gives another text and so another
// cache entry. An empty placement gives an empty text.
QString
WaveformCacheFingerprint::placementText(const std::vector<MovieTimeline::Segment>& placement) {
    // A stretch that gains a field places the sound by it: the field belongs in the text.
    static_assert(sizeof(MovieTimeline::Segment) ==
                      2 * sizeof(MediaTime) + sizeof(StreamTicks) + sizeof(int64_t),
                  "every field of a stretch is written into the placement's text");
    const auto timeText = [](MediaTime time) -> QString {
        if (time.isPositiveInfinity()) {
            return QStringLiteral("+inf");
        }
        if (time.isNegativeInfinity()) {
            return QStringLiteral("-inf");
        }
        if (!time.isNumeric() || time.timescale() == 0) {
            return QStringLiteral("none");
        }
        // One instant, one text, whatever timescale a rule reckoned it at.
        const int64_t divisor = std::gcd(time.value(), int64_t{time.timescale()});
        const int64_t numerator = time.value() / divisor;
        const int64_t denominator = time.timescale() / divisor;
        return QString::number(denominator < 0 ? -numerator : numerator) + QLatin1Char('/') +
               QString::number(denominator < 0 ? -denominator : denominator);
    };
    QStringList stretches;
    for (const MovieTimeline::Segment& segment : placement) {
        stretches << timeText(segment.itemStart) + QLatin1Char(' ') + timeText(segment.itemEnd) +
                         QLatin1Char(' ') + QString::number(segment.mediaStart) + QLatin1Char(' ') +
                         QString::number(segment.rate);
    }
    return stretches.join(QLatin1Char(';'));
}

// Gives 64 lowercase hexadecimal digits, the form that removeStaleTemporaryFiles expects in a
// name. Changing the fields, their order or their number format renames every entry, so existing
// files would no longer be found.
QString WaveformCacheFingerprint::stableKey() const {
    const QStringList fields = {
        canonicalPath,
        QString::number(fileSize),
        NumberText::fixed(modificationTime, 6),
        QString::number(audioTrackID),
        QString::number(audioDurationValue),
        QString::number(audioDurationTimescale),
        NumberText::fixed(sampleRate, 6),
        QString::number(channelCount),
        QString::number(algorithmVersion),
        QString::number(colorRenderingVersion),
        soundPlacement,
    };
    // The separator keeps neighbouring fields apart: without it, 1 followed by 23 and 12 followed
    // by 3 would hash alike. The date is rounded to six decimals here, while the record keeps the
    // full number for the comparison on loading.
    const QByteArray digest =
        QCryptographicHash::hash(fields.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

// The file-system kind has no wording of its own and shows the detail it was made with.
QString WaveformCacheError::description() const {
    switch (kind) {
    case Kind::invalidSpectralColorTimeline:
        return QStringLiteral("The waveform color timeline is incomplete or uses an unsupported "
                              "rendering version.");
    case Kind::fileSystem:
        break;
    }
    return detail;
}

QString WaveformCache::defaultDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("com.tesvar.orsan/Waveforms"));
}

// Touches nothing on disk: the folder is made by the first store, and until then loads miss and
// the cleanup has nothing to do. The maximum counts bytes of cache entries.
WaveformCache::WaveformCache(std::optional<QString> directory, int64_t maximumBytes)
    : m_directory(directory ? *directory : defaultDirectory())
    , m_maximumBytes(maximumBytes)
    , m_worker(std::make_unique<SerialTaskQueue>()) {}

// Defined here, where SerialTaskQueue is a complete type, as the unique_ptr needs to delete it.
WaveformCache::~WaveformCache() = default;

QString WaveformCache::fileName(const WaveformCacheFingerprint& fingerprint) const {
    return QDir(m_directory).filePath(fingerprint.stableKey() + QLatin1Char('.') + kExtension);
}

QFuture<WaveformCache::LoadResult>
WaveformCache::load(const WaveformCacheFingerprint& fingerprint) const {
    // The fingerprint is copied into the work, since the caller's may be gone when it runs. The
    // cache itself is only pointed to and must still exist then.
    return onQueue(*m_worker, [this, fingerprint] { return loadOnWorker(fingerprint); });
}

QFuture<WaveformCache::StoreResult>
WaveformCache::store(std::shared_ptr<const WaveformAnalysisData> analysis,
                     const WaveformCacheFingerprint& fingerprint) const {
    // The work shares ownership of the analysis, so a large one is neither copied nor lost if the
    // caller lets go of it.
    return onQueue(*m_worker, [this, analysis = std::move(analysis), fingerprint] {
        return storeOnWorker(*analysis, fingerprint);
    });
}

QFuture<std::expected<void, QString>> WaveformCache::cleanupIfNeeded() const {
    return onQueue(*m_worker, [this] { return cleanupOnWorker(); });
}

WaveformCache::LoadResult
WaveformCache::loadAndWait(const WaveformCacheFingerprint& fingerprint) const {
    // Blocks until all work queued earlier has run as well. Calling this or the other waiting
    // variants from the worker itself would wait forever, since the queued work could not begin.
    return load(fingerprint).takeResult();
}

WaveformCache::StoreResult
WaveformCache::storeAndWait(const WaveformAnalysisData& analysis,
                            const WaveformCacheFingerprint& fingerprint) const {
    // The caller waits, so its analysis outlives the work; no copy is needed.
    std::shared_ptr<const WaveformAnalysisData> borrowed(&analysis,
                                                         [](const WaveformAnalysisData*) {});
    return store(std::move(borrowed), fingerprint).takeResult();
}

std::expected<void, QString> WaveformCache::cleanupIfNeededAndWait() const {
    return cleanupIfNeeded().takeResult();
}

// Has three outcomes: no file is a plain miss; a file that cannot be opened, decoded or matched is
// removed and counts as a miss; a good one gets a new date and is returned.
WaveformCache::LoadResult
WaveformCache::loadOnWorker(const WaveformCacheFingerprint& fingerprint) const {
    const QString path = fileName(fingerprint);
    // Opened without waiting and only as a regular file: a pipe or a device in the cache folder
    // must not hold the worker that every later load, store and quitting waits behind.
    auto opened = RegularFile::open(path);
    // Both tests are needed. When opening fails but something exists under the name, such as a
    // pipe, control goes on to the removal below, so that it does not block the entry for good.
    if (!opened && !QFileInfo::exists(path)) {
        return std::nullopt;
    }
    QFile file;
    std::optional<WaveformAnalysisData> data;
    // QFile only borrows the descriptor: closing it leaves the descriptor open for its owner.
    // Using the descriptor instead of the path also means the file read is the very one that was
    // checked.
    if (opened &&
        file.open(opened->descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        // An empty file cannot be mapped and holds no record; it leaves data unset and is removed.
        const qint64 size = file.size();
        if (size > 0) {
            // Mapped rather than read: the decoder copies what it keeps anyway.
            if (const uchar* mapped = file.map(0, size)) {
                data = decodeRecord(reinterpret_cast<const char*>(mapped),
                                    static_cast<size_t>(size), fingerprint);
                file.unmap(const_cast<uchar*>(mapped));
            } else {
                // Some file systems do not support mapping; reading the whole file gives the
                // decoder the same bytes.
                const QByteArray bytes = file.readAll();
                data =
                    decodeRecord(bytes.constData(), static_cast<size_t>(bytes.size()), fingerprint);
            }
        }
        file.close();
    }
    if (!data) {
        // The result of the removal is ignored: a file that stays is refused again on the next
        // load, and a store under the same fingerprint writes to the same name.
        QFile::remove(path);
        return std::nullopt;
    }
    // Renewing the date marks the file as recently used for the cleanup; failing to is harmless.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    return data;
}

// Checks the analysis before touching the disk, then makes the folder, writes the record and
// cleans up, in that order, so that the new file counts toward the limit.
WaveformCache::StoreResult
WaveformCache::storeOnWorker(const WaveformAnalysisData& analysis,
                             const WaveformCacheFingerprint& fingerprint) const {
    // Without its colors the record would be refused by decodeRecord on every load, and a
    // fingerprint of another rendering version would file these colors under the wrong name.
    if (!analysis.hasPrecomputedSpectralColors() ||
        fingerprint.colorRenderingVersion != kColorRenderingVersion) {
        return std::unexpected(WaveformCacheError::invalidSpectralColorTimeline());
    }
    if (!QDir().mkpath(m_directory)) {
        return std::unexpected(WaveformCacheError::fileSystem(
            QStringLiteral("Could not create the folder %1.").arg(m_directory)));
    }
    if (auto written =
            AtomicFile::write(fileName(fingerprint), encodeRecord(analysis, fingerprint));
        !written) {
        return std::unexpected(WaveformCacheError::fileSystem(written.error()));
    }
    // An error here is reported as a failed store although the new record is already in place, and
    // a later load can still find it.
    if (auto cleaned = cleanupOnWorker(); !cleaned) {
        return std::unexpected(WaveformCacheError::fileSystem(cleaned.error()));
    }
    return {};
}

// Adds up the entries and, when they exceed the maximum, deletes from the oldest date on until
// they fit. With a maximum of 100 and sizes 40, 50 and 30 from old to new, the total of 120 drops
// to 80 after the first deletion and the rest stay. A single entry larger than the maximum is
// deleted too, even one just stored.
std::expected<void, QString> WaveformCache::cleanupOnWorker() const {
    const QDir directory(m_directory);
    if (!directory.exists()) {
        return {};
    }
    removeStaleTemporaryFiles();
    struct Entry {
        QString path;
        int64_t size = 0;
        // Nanoseconds since 1970, so that files written within one millisecond still order.
        int64_t date = 0;
    };
    std::vector<Entry> entries;
    int64_t total = 0;
    // Without QDir::Hidden, names that begin with a full stop are left out.
    QDirIterator iterator(m_directory,
                          QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    while (iterator.hasNext()) {
        iterator.next();
        const QFileInfo info = iterator.fileInfo();
        if (info.suffix() != kExtension) {
            continue;
        }
        struct stat attributes {};
        // Looks at the entry itself and does not follow links. A failure ends the cleanup before
        // any cache entry is deleted, because the total would be incomplete.
        if (::lstat(QFile::encodeName(info.filePath()).constData(), &attributes) != 0) {
            return std::unexpected(
                QStringLiteral("%1: %2").arg(info.filePath(), SystemErrorText::localized(errno)));
        }
        // Links, folders and pipes that carry the extension are neither counted nor deleted.
        if (!S_ISREG(attributes.st_mode)) {
            continue;
        }
        const int64_t size = static_cast<int64_t>(attributes.st_size);
        const int64_t date = static_cast<int64_t>(attributes.st_mtim.tv_sec) * 1'000'000'000 +
                             static_cast<int64_t>(attributes.st_mtim.tv_nsec);
        total += size;
        entries.push_back({info.filePath(), size, date});
    }
    if (total <= m_maximumBytes) {
        return {};
    }
    // Loads renew the date, so this order is by last use and not by creation.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.date < b.date; });
    for (const Entry& entry : entries) {
        if (total <= m_maximumBytes) {
            break;
        }
        QFile::remove(entry.path);
        total -= entry.size;
    }
    return {};
}

// Works as far as it can: a file that cannot be examined or deleted is passed over, and no error
// reaches the cleanup.
void WaveformCache::removeStaleTemporaryFiles() const {
    // The hidden name the whole-file writer gives the file it fills before renaming it onto a
    // cache entry: "." + entry name + "." + six letters or digits. A store killed midway leaves it,
    // and the size bound never sees hidden names.
    static const QRegularExpression temporaryName(
        QStringLiteral("^\\.[0-9a-f]{64}\\.%1\\.[A-Za-z0-9]{6}$").arg(kExtension));
    // Younger ones may still be being written, by this program or another instance.
    constexpr int64_t kStaleAfterNanoseconds = int64_t{60} * 1'000'000'000;
    // The wall clock, because file dates are measured against it; a monotonic clock could not be
    // compared with them.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNanoseconds =
        static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + static_cast<int64_t>(now.tv_nsec);
    QDirIterator iterator(m_directory, QDir::Files | QDir::Hidden | QDir::System);
    while (iterator.hasNext()) {
        iterator.next();
        // The whole name must match, so other hidden files in the folder are left alone.
        if (!temporaryName.match(iterator.fileName()).hasMatch()) {
            continue;
        }
        const QByteArray path = QFile::encodeName(iterator.filePath());
        struct stat attributes {};
        if (::lstat(path.constData(), &attributes) != 0 || !S_ISREG(attributes.st_mode)) {
            continue;
        }
        const int64_t modified = static_cast<int64_t>(attributes.st_mtim.tv_sec) * 1'000'000'000 +
                                 static_cast<int64_t>(attributes.st_mtim.tv_nsec);
        // A file changed 59 seconds ago stays and one changed 61 seconds ago goes. A date in the
        // future gives a negative age, so that file stays as well.
        if (nowNanoseconds - modified > kStaleAfterNanoseconds) {
            ::unlink(path.constData());
        }
    }
}
