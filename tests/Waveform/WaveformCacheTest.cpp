/*
 * Exercises the on-disk waveform cache with real files in temporary folders. A fingerprint of the
 * movie and its sound is hashed into the record's file name, the analysis is stored there as a
 * binary property list, and loading checks the record and its embedded fingerprint before
 * returning it. Loading also renews the file's modification time, which the cleanup uses to remove
 * the oldest records first when the folder exceeds its bound. The helpers age, enlarge or damage
 * files between a store and the following load or cleanup.
 */
#include "Waveform/WaveformCache.h"
#include "support/NonRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t kBound = 512 * MiB;

// A 2 s analysis of a 48 kHz stereo track with every array filled the way the analysis fills it.
WaveformAnalysisData twoSeconds() {
    WaveformAnalysisData data;
    // Each call gets a fresh identity, so two analyses from this function are never equal. Tests
    // rely on this to tell a replaced record from the earlier one.
    data.renderIdentity = QUuid::createUuid();
    data.assetDuration = 2.0;
    data.amplitudeBucketsPerSecond = 200;
    // 200 buckets a second for 2 s. The largest value, 399 × 80 = 31920, still fits 16 bits.
    for (int i = 0; i < 400; ++i) {
        data.amplitudeMin.push_back(static_cast<int16_t>(-i * 80));
        data.amplitudeMax.push_back(static_cast<int16_t>(i * 80));
    }
    data.amplitudeMin[3] = -32767;
    data.spectralFramesPerSecond = 46.875;
    data.spectralBandCount = 24;
    // ceil(46.875 × 2) + 1 = 95 frames of 24 bands. Wrapping at 251, which shares no factor with
    // 24, keeps neighbouring frames from being alike.
    for (int i = 0; i < 95 * 24; ++i) {
        data.spectralBands.push_back(static_cast<uint8_t>(i % 251));
    }
    data.spectralColorsPerSecond = 200;
    // One colour frame more than the 400 buckets, three bytes each: 1203 bytes.
    for (int i = 0; i < 401 * 3; ++i) {
        data.spectralColors.push_back(static_cast<uint8_t>(i % 256));
    }
    data.sampleRate = 48000;
    data.channelCount = 2;
    data.audioTrackID = 2;
    return data;
}

// The values are given in member order, so a field added or moved in the fingerprint must be
// matched here and in the expected hash text below.
WaveformCacheFingerprint fingerprint(QString path = QStringLiteral("/Movies/reel1.mov")) {
    return {std::move(path), 1024, 0.5, 2, 48000, 48000, 48000, 2, 4, 1, "0/1 1/1 0"};
}

void setModificationTime(const QString& path, time_t seconds) {
    // Sets access and modification time alike to a whole second, which gives tests a definite
    // order of age without waiting.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
        << path.toStdString();
}

int64_t modificationNanoseconds(const QString& path) {
    struct stat attributes {};
    ::stat(QFile::encodeName(path).constData(), &attributes);
    // Widened to 64 bits before the multiplication, since seconds times a billion would overflow a
    // 32-bit type.
    return static_cast<int64_t>(attributes.st_mtim.tv_sec) * 1'000'000'000 +
           attributes.st_mtim.tv_nsec;
}

// A file of this size that takes no disk space.
void makeSparseFile(const QString& path, int64_t size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // Resizing sets the length without writing data, so files of hundreds of MiB can be made
    // quickly.
    ASSERT_TRUE(file.resize(size)) << path.toStdString();
}

// Reads a stored record, lets the case change its property list, and writes it back in binary.
void rewriteRecord(const QString& path, const std::function<void(plist_t)>& change) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    plist_t root = nullptr;
    // Allocates the tree that this function frees at the end. The change callback may edit its
    // nodes but must not free the root.
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    ASSERT_NE(root, nullptr);
    change(root);
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    // Truncation matters when the new record is shorter, as old bytes left at the end would upset
    // a format that is read from its trailer.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(binary, length);
    // The buffer was allocated by the library and goes back through its own release function.
    plist_to_bin_free(binary);
    plist_free(root);
}

// Expects the key to hold a data node of at least the given number of bytes.
void shortenData(plist_t root, const char* key, size_t by) {
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(plist_dict_get_item(root, key), &length);
    // Copies the bytes first, because the pointer leads into the old node, which is freed when the
    // new one takes its key.
    const QByteArray shorter(bytes, static_cast<qsizetype>(length - by));
    plist_dict_set_item(root, key,
                        plist_new_data(shorter.constData(), static_cast<uint64_t>(shorter.size())));
}

TEST(WaveformCacheTest, FingerprintNamesItsFileBySha256OfItsFieldsAsText) {
    // SHA-256 of "/Movies/reel1.mov␟1024␟0.500000␟2␟48000␟48000␟48000.000000␟2␟4␟1␟0/1 1/1 0".
    EXPECT_EQ(fingerprint().stableKey() + ".owfc",
              "aac164c57a113fdfe7a95e7e17e5acc888ed99f7f4c1c6f5439f57ec73842c3c.owfc");
    // Working out a file name touches no disk, so the folder need not exist.
    const WaveformCache cache(QStringLiteral("/caches/Waveforms"), kBound);
    EXPECT_EQ(cache.fileName(fingerprint()),
              "/caches/Waveforms/aac164c57a113fdfe7a95e7e17e5acc888ed99f7f4c1c6f5439f57ec73842c3c"
              ".owfc");
    // The same sound placed otherwise (half a second later, as an empty edit before it puts it)
    // names another file.
    auto later = fingerprint();
    later.soundPlacement = "1/2 3/2 0";
    EXPECT_NE(later.stableKey(), fingerprint().stableKey());
    EXPECT_TRUE(WaveformCache::defaultDirectory().endsWith("/com.tesvar.orsan/Waveforms"));

    auto negative = fingerprint();
    // Odd values must still give a well-formed key: 64 hexadecimal digits for the 32 bytes of the
    // hash. The time here is smaller than the six decimals of the key text can show.
    negative.fileSize = -3;
    negative.modificationTime = -0.0000004;
    EXPECT_NE(negative.stableKey(), fingerprint().stableKey());
    EXPECT_EQ(negative.stableKey().size(), 64);
}

TEST(WaveformCacheTest, FingerprintReadsTheResolvedFileAndChangesWhenTheMovieIsTouched) {
    const QTemporaryDir folder;
    const QString movie = folder.filePath("reel1.mov");
    {
        // The inner scope closes the file before its time is set. A buffered write flushed later
        // would replace that time with the present.
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'x'));
    }
    setModificationTime(movie, 1'700'000'000);
    // Asking through a symbolic link must give the path of the movie itself, so both routes share
    // one record.
    ASSERT_TRUE(QFile::link(movie, folder.filePath("link.mov")));

    AudioTrackDescriptor source;
    source.trackID = 3;
    source.duration = MediaTime(96000, 48000);
    source.sampleRate = 44100;
    source.channelCount = 6;
    // After an empty edit of half a second, two stretches, the second to the end of the media;
    // the times at whatever timescale the rule reckoned them, the same text for the same instant.
    source.placement = {{MediaTime(24000, 48000), MediaTime(3, 2), 1024},
                        {MediaTime(3000, 2000), MediaTime::positiveInfinity(), 48000}};
    auto configuration = WaveformAnalysisConfiguration::standard();
    const auto made =
        WaveformCacheFingerprint::make(folder.filePath("link.mov"), source, configuration);
    ASSERT_TRUE(made.has_value()) << made.error().toStdString();
    // The path is the resolved one, and size and time are those of the movie. In the placement
    // text times are reduced fractions: 24000 / 48000 becomes 1/2 and 3000 / 2000 becomes 3/2,
    // while an open end is written +inf. Stretches are separated by semicolons.
    const WaveformCacheFingerprint expected{QFileInfo(movie).canonicalFilePath(),
                                            1234,
                                            1'700'000'000.0,
                                            3,
                                            96000,
                                            48000,
                                            44100,
                                            6,
                                            5,
                                            1,
                                            "1/2 3/2 1024 65536;3/2 +inf 48000 65536"};
    EXPECT_EQ(*made, expected);
    EXPECT_EQ(WaveformCacheFingerprint::placementText({}), "");

    // Storing under the first key, touching the movie and asking again misses; the old file
    // stays for the cleanup to age out.
    const WaveformCache cache(folder.filePath("cache"), kBound);
    ASSERT_TRUE(cache.storeAndWait(twoSeconds(), *made).has_value());
    // One second later is enough for a new key. The movie is asked for by its own path this time,
    // and since the link resolved to the same path, the time is the one thing that changed.
    setModificationTime(movie, 1'700'000'001);
    const auto touched = WaveformCacheFingerprint::make(movie, source, configuration);
    ASSERT_TRUE(touched.has_value());
    EXPECT_NE(touched->stableKey(), made->stableKey());
    EXPECT_EQ(cache.loadAndWait(*touched), std::nullopt);
    EXPECT_TRUE(QFile::exists(cache.fileName(*made)));

    // A file that cannot be found gives an error and not a fingerprint with empty fields.
    EXPECT_FALSE(
        WaveformCacheFingerprint::make(folder.filePath("missing.mov"), source, configuration)
            .has_value());
}

TEST(WaveformCacheTest, StoresABinaryPropertyListThatLoadsBackEqualAndTouched) {
    const QTemporaryDir folder;
    // None of these nested folders exist yet; storing has to create them.
    const QString directory = folder.filePath("Caches/com.tesvar.orsan/Waveforms");
    const WaveformCache cache(directory, kBound);
    const auto analysis = twoSeconds();
    ASSERT_TRUE(cache.storeAndWait(analysis, fingerprint()).has_value());

    const QString path = cache.fileName(fingerprint());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // These eight bytes open a binary property list.
    EXPECT_EQ(file.read(8), "bplist00");
    file.close();
    // Hidden files are listed as well, so a temporary file left behind by the store would show up
    // here.
    EXPECT_EQ(QDir(directory).entryList(QDir::Files | QDir::Hidden),
              QStringList{fingerprint().stableKey() + ".owfc"});

    // Ages the record far into the past, so the renewal by the load is plain to see whatever the
    // clock's resolution.
    setModificationTime(path, 1000);
    const auto loaded = cache.loadAndWait(fingerprint());
    ASSERT_TRUE(loaded.has_value());
    // The comparison covers the random identity too, so the loaded record is the stored one and
    // not a similar analysis.
    EXPECT_EQ(*loaded, analysis);
    EXPECT_GT(modificationNanoseconds(path), int64_t{1000} * 1'000'000'000);

    // The same key stored again replaces the file.
    auto replacement = twoSeconds();
    ASSERT_TRUE(cache.storeAndWait(replacement, fingerprint()).has_value());
    EXPECT_EQ(cache.loadAndWait(fingerprint()), replacement);
    EXPECT_EQ(cache.loadAndWait(fingerprint("/Movies/reel2.mov")), std::nullopt);
}

TEST(WaveformCacheTest, ARecordThatIsAPipeAFolderOrADeviceIsAMissAtOnce) {
    for (const NonRegularFiles::Kind kind : NonRegularFiles::all()) {
        SCOPED_TRACE(NonRegularFiles::name(kind));
        QTemporaryDir folder;
        const WaveformCache cache(folder.path(), kBound);
        const QString path = cache.fileName(fingerprint());
        // Puts something other than a regular file under the exact name the load will look for.
        NonRegularFiles::make(kind, path);
        const NonRegularFiles::PipeRelease release(path);
        // Opening a pipe for reading normally waits for a writer, so a load that opened it in the
        // ordinary way could hang here.
        EXPECT_FALSE(cache.loadAndWait(fingerprint()).has_value());
        EXPECT_FALSE(release.released()) << "the record was read from the pipe";
        // The worker is free for the next record at once.
        ASSERT_TRUE(cache.storeAndWait(twoSeconds(), fingerprint("/Movies/reel2.mov")).has_value());
        EXPECT_TRUE(cache.loadAndWait(fingerprint("/Movies/reel2.mov")).has_value());
    }
}

TEST(WaveformCacheTest, UnusableFilesAreAMissAndAreRemoved) {
    // The spoil function receives the cache as well as the path, because one case needs to store a
    // second record.
    struct Case {
        const char* name;
        std::function<void(const QString& path, const WaveformCache& cache)> spoil;
    };
    const auto rewrite = [](std::function<void(plist_t)> change) {
        // The change is captured by copy, since the returned function runs long after rewrite has
        // returned.
        return [change](const QString& path, const WaveformCache&) { rewriteRecord(path, change); };
    };
    const auto setReal = [&](const char* key, double value) {
        return rewrite(
            [=](plist_t root) { plist_dict_set_item(root, key, plist_new_real(value)); });
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The stored sizes are 800 bytes for each amplitude array, 2280 for the bands and 1203 for the
    // colours. Cutting 3 colour bytes leaves whole triples but one frame too few, and cutting 2
    // bytes from one amplitude array leaves whole samples but 400 against 399.
    const std::vector<Case> cases = {
        {"format 2", rewrite([](plist_t root) {
             plist_dict_set_item(root, "formatVersion", plist_new_uint(2));
         })},
        {"empty file",
         [](const QString& path, const WaveformCache&) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         }},
        {"random bytes",
         [](const QString& path, const WaveformCache&) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             QByteArray noise(4096, '\0');
             // A fixed seed gives the same noise on each run, so a failure can be repeated.
             QRandomGenerator generator(7);
             for (auto& byte : noise) {
                 byte = static_cast<char>(generator.bounded(256));
             }
             file.write(noise);
         }},
        {"bplist header then noise",
         [](const QString& path, const WaveformCache&) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // The opening bytes are right, so the record has to be refused by parsing and not by
             // its header.
             file.write("bplist00" + QByteArray(200, '\x5a'));
         }},
        {"colours 3 bytes short",
         rewrite([](plist_t root) { shortenData(root, "spectralColorData", 3); })},
        {"band count 0", rewrite([](plist_t root) {
             plist_dict_set_item(root, "spectralBandCount", plist_new_uint(0));
         })},
        {"bands not a whole number of frames",
         rewrite([](plist_t root) { shortenData(root, "spectralBandData", 1); })},
        {"odd amplitude length", rewrite([](plist_t root) {
             // Both arrays lose one byte, which keeps their lengths equal at 799. The odd length
             // is then the sole reason to refuse the record.
             shortenData(root, "amplitudeMinData", 1);
             shortenData(root, "amplitudeMaxData", 1);
         })},
        {"amplitude lengths differ",
         rewrite([](plist_t root) { shortenData(root, "amplitudeMaxData", 2); })},
        {"negative duration", setReal("assetDuration", -1)},
        {"colour rate 0", setReal("spectralColorsPerSecond", 0)},
        {"bucket rate 0", setReal("amplitudeBucketsPerSecond", 0)},
        {"bucket rate not a number", setReal("amplitudeBucketsPerSecond", nan)},
        {"spectral frame rate infinite", setReal("spectralFramesPerSecond", inf)},
        {"spectral frame rate negative", setReal("spectralFramesPerSecond", -46.875)},
        {"a key missing",
         rewrite([](plist_t root) { plist_dict_remove_item(root, "audioTrackID"); })},
        {"text where a number belongs", rewrite([](plist_t root) {
             // The text reads as a valid duration, but the type of the node is wrong and no
             // conversion is made.
             plist_dict_set_item(root, "assetDuration", plist_new_string("2.0"));
         })},
        {"identity not a UUID", rewrite([](plist_t root) {
             plist_dict_set_item(root, "renderIdentity", plist_new_string("reel1"));
         })},
        {"a record of the sound placed otherwise", rewrite([](plist_t root) {
             // The file name still matches the key asked for, so this is caught by comparing the
             // fingerprint stored inside the record.
             plist_dict_set_item(plist_dict_get_item(root, "fingerprint"), "soundPlacement",
                                 plist_new_string("0/1 1/1 0;1/1 2/1 0"));
         })},
        {"a record that says nothing of the sound's placement", rewrite([](plist_t root) {
             // A record lacking this entry cannot be shown to match and is treated as a miss.
             plist_dict_remove_item(plist_dict_get_item(root, "fingerprint"), "soundPlacement");
         })},
        {"another fingerprint's record",
         [](const QString& path, const WaveformCache& cache) {
             const QString other = cache.fileName(fingerprint("/Movies/reel2.mov"));
             ASSERT_TRUE(
                 cache.storeAndWait(twoSeconds(), fingerprint("/Movies/reel2.mov")).has_value());
             // The old file has to go first, because QFile::rename does not overwrite an existing
             // one.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(other, path));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case keeps one spoiled record from influencing the next.
        const QTemporaryDir folder;
        const WaveformCache cache(folder.path(), kBound);
        ASSERT_TRUE(cache.storeAndWait(twoSeconds(), fingerprint()).has_value());
        const QString path = cache.fileName(fingerprint());
        c.spoil(path, cache);
        // Makes sure the spoiled file is there, so its absence after the load is the work of the
        // load.
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(cache.loadAndWait(fingerprint()), std::nullopt);
        EXPECT_FALSE(QFile::exists(path));
    }

    // The untouched record still loads, so each case above failed for its own reason.
    const QTemporaryDir folder;
    const WaveformCache cache(folder.path(), kBound);
    ASSERT_TRUE(cache.storeAndWait(twoSeconds(), fingerprint()).has_value());
    // An empty change still parses and writes the record anew, which shows that the rewriting
    // alone does not make it unusable.
    rewriteRecord(cache.fileName(fingerprint()), [](plist_t) {});
    EXPECT_TRUE(cache.loadAndWait(fingerprint()).has_value());
}

TEST(WaveformCacheTest, RefusesAnAnalysisWithoutItsColourTimelineBeforeCreatingAnything) {
    const QTemporaryDir folder;
    // Two missing parent folders, so that creating any part of the path would leave a trace.
    const QString directory = folder.filePath("a/b/Waveforms");
    const WaveformCache cache(directory, kBound);
    auto withoutColors = twoSeconds();
    withoutColors.spectralColors.clear();
    withoutColors.spectralColorsPerSecond = 0;
    auto shortColors = twoSeconds();
    // One colour frame short: 400 frames where 2 s at 200 a second call for 401.
    shortColors.spectralColors.resize(shortColors.spectralColors.size() - 3);
    auto otherRendering = fingerprint();
    // The analysis is complete in this case; the version in the key alone causes the refusal.
    otherRendering.colorRenderingVersion = 2;

    for (const auto& [analysis, key] :
         {std::pair{withoutColors, fingerprint()}, std::pair{shortColors, fingerprint()},
          std::pair{twoSeconds(), otherRendering}}) {
        const auto stored = cache.storeAndWait(analysis, key);
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error(), WaveformCacheError::invalidSpectralColorTimeline());
        EXPECT_EQ(stored.error().description(),
                  "The waveform color timeline is incomplete or uses an unsupported rendering "
                  "version.");
    }
    // Looks at the topmost missing folder, so even a partly created path would be noticed.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("a")));

    // A complete one creates the folder with its parents.
    EXPECT_TRUE(cache.storeAndWait(twoSeconds(), fingerprint()).has_value());
    EXPECT_TRUE(QFile::exists(cache.fileName(fingerprint())));
}

TEST(WaveformCacheTest, StoreRemovesTheOldestCacheFilesUntilTheFolderFitsItsBound) {
    const QTemporaryDir folder;
    const QDir directory(folder.path());
    const WaveformCache cache(folder.path(), kBound);
    // 300, 200 and 100 MiB, oldest first.
    makeSparseFile(directory.filePath("a300.owfc"), 300 * MiB);
    makeSparseFile(directory.filePath("b200.owfc"), 200 * MiB);
    makeSparseFile(directory.filePath("c100.owfc"), 100 * MiB);
    // The times follow the names, so a300 is the oldest and first in line for removal.
    setModificationTime(directory.filePath("a300.owfc"), 1000);
    setModificationTime(directory.filePath("b200.owfc"), 2000);
    setModificationTime(directory.filePath("c100.owfc"), 3000);
    // Neither counted nor removed: were they counted, the 200 MiB file would go as well.
    makeSparseFile(directory.filePath(".hidden.owfc"), 400 * MiB);
    makeSparseFile(directory.filePath("capital.OWFC"), 400 * MiB);
    makeSparseFile(directory.filePath("other.txt"), 400 * MiB);
    ASSERT_TRUE(directory.mkdir("folder.owfc"));
    for (const char* name : {".hidden.owfc", "capital.OWFC", "other.txt", "folder.owfc"}) {
        // Older than all the counted files, so if any of these were open to removal it would go
        // first.
        setModificationTime(directory.filePath(name), 10);
    }

    // About 20 MiB of band data make the stored file itself 20 MiB: 620 MiB in all.
    auto big = twoSeconds();
    // Rounded down to whole frames of 24 bytes: 20971520 becomes 20971512. That is why the size
    // check below allows for 24 bytes less than 20 MiB.
    big.spectralBands.assign(static_cast<size_t>(20 * MiB / 24 * 24), 9);
    // The store triggers the cleanup. Removing the 300 MiB file brings 620 MiB down to 320, below
    // the bound of 512, so the removal stops there.
    ASSERT_TRUE(cache.storeAndWait(big, fingerprint()).has_value());
    EXPECT_GE(QFileInfo(cache.fileName(fingerprint())).size(), 20 * MiB - 24);

    QStringList names = directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList expected{".hidden.owfc", fingerprint().stableKey() + ".owfc",
                         "b200.owfc",    "c100.owfc",
                         "capital.OWFC", "folder.owfc",
                         "other.txt"};
    // Both lists are sorted the same way, so the comparison does not depend on the order in which
    // the folder is read.
    names.sort();
    expected.sort();
    EXPECT_EQ(names.join(' ').toStdString(), expected.join(' ').toStdString());
}

// A store killed midway leaves its hidden temporary file beside the entries. The next cleanup
// removes such files once they are over a minute old; a younger one may still be being written,
// and nothing else (another hidden file, a folder or a link of that name, an entry) is touched.
TEST(WaveformCacheTest, TheCleanupRemovesWhatKilledStoresLeftOnceItIsAMinuteOld) {
    const QTemporaryDir folder;
    const QDir directory(folder.path());
    const WaveformCache cache(folder.path(), kBound);
    const QString entry = fingerprint().stableKey() + QStringLiteral(".owfc");
    const QString otherEntry =
        fingerprint("/Movies/reel2.mov").stableKey() + QStringLiteral(".owfc");
    // Twice the one-minute limit, which leaves a margin for a slow run.
    const time_t twoMinutesAgo = ::time(nullptr) - 120;
    // Writes a small file and ages it if asked, after closing it so that no later write renews its
    // time.
    const auto make = [&](const QString& name, bool stale) {
        QFile file(directory.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("half a record");
        file.close();
        if (stale) {
            setModificationTime(file.fileName(), twoMinutesAgo);
        }
    };
    // The pattern is a dot, the 64-digit key, the record suffix, another dot and six letters or
    // digits.
    const QStringList staleLeftovers{"." + entry + ".a1B2c3", "." + otherEntry + ".Zz09Qx"};
    for (const QString& name : staleLeftovers) {
        make(name, true);
    }
    // Apart from the first, which is merely young, each name breaks the pattern in some way: no
    // ending, an ending too long, no key at all, no leading dot, capitals in the key, five
    // characters instead of six, or an x among the hexadecimal digits.
    const QStringList kept{
        "." + entry + ".fresh1",
        "." + entry,
        "." + entry + ".orsan-writing",
        ".notes",
        entry + ".a1B2c3",
        "." + entry.toUpper() + ".a1B2c3",
        "." + entry + ".a1B2c",
        ".x" + entry.mid(1) + ".a1B2c3",
    };
    for (const QString& name : kept) {
        // All but the first are aged, so it is their names and not their youth that must save
        // them.
        make(name, name != kept.front());
    }
    const QString outside = folder.filePath("outside");
    // The target is a regular file two minutes old. A check that followed the link would therefore
    // take the link for a leftover.
    make("outside", true);
    const QString linkName = "." + entry + ".Link01";
    ASSERT_EQ(::symlink("outside", QFile::encodeName(directory.filePath(linkName)).constData()), 0);
    // Name and age both fit the pattern here, so the folder is spared for not being a file.
    const QString folderName = "." + entry + ".Fold01";
    ASSERT_TRUE(directory.mkdir(folderName));
    setModificationTime(directory.filePath(folderName), twoMinutesAgo);

    // The files total a few hundred bytes against a bound of 512 MiB, so whatever disappears does
    // so as a leftover and not for lack of space.
    ASSERT_TRUE(cache.cleanupIfNeededAndWait().has_value());

    // System entries are included because a link whose target had been removed would otherwise
    // drop out of the listing.
    QStringList names =
        directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected = kept + QStringList{"outside", linkName, folderName};
    names.sort();
    expected.sort();
    EXPECT_EQ(names.join(' ').toStdString(), expected.join(' ').toStdString());

    // A store cleans up as well.
    make(staleLeftovers.front(), true);
    ASSERT_TRUE(cache.storeAndWait(twoSeconds(), fingerprint()).has_value());
    EXPECT_FALSE(QFileInfo::exists(directory.filePath(staleLeftovers.front())));
    // The leftover is gone while the record of the same key, just written, stays.
    EXPECT_TRUE(QFileInfo::exists(directory.filePath(entry)));
}

TEST(WaveformCacheTest, AJustLoadedFileIsTheLastToBeRemoved) {
    const QTemporaryDir folder;
    const WaveformCache cache(folder.path(), kBound);
    const auto first = fingerprint("/Movies/reel1.mov");
    const auto second = fingerprint("/Movies/reel2.mov");
    ASSERT_TRUE(cache.storeAndWait(twoSeconds(), first).has_value());
    ASSERT_TRUE(cache.storeAndWait(twoSeconds(), second).has_value());
    // The first record starts out as the older one and would be removed first. Loading it gives it
    // the present time and reverses the order.
    setModificationTime(cache.fileName(first), 1000);
    setModificationTime(cache.fileName(second), 2000);
    ASSERT_TRUE(cache.loadAndWait(first).has_value());

    // The bound is exactly the size of one record. Two exceed it, and after one removal the
    // remaining file just fits, since a total equal to the bound is allowed.
    const WaveformCache tight(folder.path(), QFileInfo(cache.fileName(first)).size());
    ASSERT_TRUE(tight.cleanupIfNeededAndWait().has_value());
    EXPECT_TRUE(QFile::exists(cache.fileName(first)));
    EXPECT_FALSE(QFile::exists(cache.fileName(second)));

    // A folder that does not exist is left alone.
    const WaveformCache missing(folder.filePath("missing"), 0);
    EXPECT_TRUE(missing.cleanupIfNeededAndWait().has_value());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("missing")));
}

} // namespace
