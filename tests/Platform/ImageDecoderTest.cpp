/*
 * Tests the decoding of image bytes to premultiplied sRGB, the limits on size and file type, and
 * the handling of HEIF colour profiles. Pictures are encoded, decoded again and compared at sample
 * points within a tolerance that suits the format. Two libheif functions are replaced for the
 * whole test program, so that profiles handed out and not freed can be counted; the set and the
 * counter they fill live on across tests.
 */
#include "Platform/ImageDecoder.h"

#include "support/TestImages.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

// Every nclx profile libheif hands the decoder, until it is given back to libheif's free: these
// two stand in for libheif's own and pass each call on to it. Profiles that other code (the
// test's encoder) frees are not counted.
namespace {
std::mutex handedOutMutex;
std::set<const void*> handedOut;
// Only grows, so a test takes its value before decoding and compares afterwards; handedOut shrinks
// again as profiles are freed.
size_t handedOutEver = 0;
} // namespace

// A definition in the test program comes before the shared library's in symbol lookup, so calls to
// libheif's function land here. RTLD_NEXT finds the next definition after this one, which is
// libheif's own, and the static keeps that lookup to one.
extern "C" heif_error heif_image_handle_get_nclx_color_profile(const heif_image_handle* handle,
                                                               heif_color_profile_nclx** out) {
    using Get = heif_error (*)(const heif_image_handle*, heif_color_profile_nclx**);
    static const auto get =
        reinterpret_cast<Get>(::dlsym(RTLD_NEXT, "heif_image_handle_get_nclx_color_profile"));
    const heif_error error = get(handle, out);
    // Goes by the pointer and not by the error, since a profile can come back together with an
    // error and still has to be freed.
    if (*out != nullptr) {
        const std::lock_guard lock(handedOutMutex);
        handedOut.insert(*out);
        ++handedOutEver;
    }
    return error;
}

extern "C" void heif_nclx_color_profile_free(heif_color_profile_nclx* profile) {
    using Free = void (*)(heif_color_profile_nclx*);
    static const auto release =
        reinterpret_cast<Free>(::dlsym(RTLD_NEXT, "heif_nclx_color_profile_free"));
    {
        const std::lock_guard lock(handedOutMutex);
        // Erased before the release: once freed, the address may be handed out again on another
        // thread, and a later erase would drop that new profile. Erasing a pointer that is not in
        // the set does nothing.
        handedOut.erase(profile);
    }
    release(profile);
}

namespace {

// Red grows to the right and green downwards, so a flipped picture shows in the samples. With
// alpha the values fall from 255 to 59 at width 64 and stay above zero, since a fully transparent
// pixel would lose its colour when premultiplied.
QImage gradient(int width, int height, bool withAlpha) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixelColor(x, y,
                                QColor(x * 255 / width, y * 255 / height, 90,
                                       withAlpha ? 255 - (x * 200 / width) : 255));
        }
    }
    return image;
}

void expectNear(QColor actual, QColor expected, int tolerance, const char* what) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << what;
}

TEST(ImageDecoderTest, DecodesEveryFormatByContentIntoPremultipliedSRgb) {
    QTemporaryDir directory;
    const QImage source = gradient(64, 48, /*withAlpha=*/true);
    // JPEG holds no alpha, so it is compared with an opaque picture.
    const QImage opaque = gradient(64, 48, /*withAlpha=*/false);
    struct Case {
        const char* name;
        QByteArray bytes;
        QImage expected;
        int tolerance;
    };
    std::vector<Case> cases = {
        // Premultiplying rounds translucent colours by one.
        {"png", TestImages::encoded(source, "png"), source, 1},
        {"tiff", TestImages::encoded(source, "tiff"), source, 1},
        {"jpeg", TestImages::encoded(opaque, "jpg", 95), opaque, 8},
    };
    const std::optional<QString> heic =
        TestImages::heicFile(source, directory.path(), QStringLiteral("a.heic"), {"-q", "95"});
    ASSERT_TRUE(heic.has_value()) << "heif-enc (libheif-examples) is needed";
    QFile heicFile(*heic);
    ASSERT_TRUE(heicFile.open(QIODevice::ReadOnly));
    cases.push_back({"heic", heicFile.readAll(), source, 12});

    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        EXPECT_EQ(ImageDecoder::isHeif(c.bytes), std::string_view(c.name) == "heic") << c.name;
        const auto decoded = ImageDecoder::decode(c.bytes);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded->format(), QImage::Format_RGBA8888_Premultiplied) << c.name;
        EXPECT_EQ(decoded->colorSpace(), QColorSpace(QColorSpace::SRgb)) << c.name;
        ASSERT_EQ(decoded->size(), c.expected.size()) << c.name;
        for (const QPoint point : {QPoint(2, 2), QPoint(60, 3), QPoint(31, 40), QPoint(62, 46)}) {
            // pixelColor undoes the premultiplying, so the decoded colour can be compared with the
            // plain source.
            expectNear(decoded->pixelColor(point), c.expected.pixelColor(point), c.tolerance,
                       c.name);
        }
    }
}

TEST(ImageDecoderTest, HonoursTheHeifColourProfile) {
    QTemporaryDir directory;
    // A Display P3 orange is a deeper orange than the same numbers in sRGB.
    QImage p3(32, 32, QImage::Format_RGBA8888);
    p3.fill(QColor(200, 120, 40));
    // Only tags the numbers as Display P3; the conversion on the next line is what changes them.
    p3.setColorSpace(QColorSpace::DisplayP3);
    QImage expected = p3.convertedToColorSpace(QColorSpace::SRgb);
    // Makes sure the test can tell the difference: red must be at least 206, so a decoder that
    // ignored the profile and gave 200 would miss the tolerance of 3.
    ASSERT_GT(expected.pixelColor(0, 0).red(), 205);

    // Lossless and with full chroma, which leaves the small tolerance to the colour conversion.
    const std::optional<QString> iccFile =
        TestImages::heicFile(p3, directory.path(), QStringLiteral("icc.heic"),
                             {"-L", "-p", "chroma=444", "--matrix_coefficients=0"});
    ASSERT_TRUE(iccFile.has_value());
    QFile file(*iccFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The same orange marked with P3 primaries and the sRGB curve in an nclx box.
    const QByteArray nclx = TestImages::heicWithNclx(p3, /*colourPrimaries=*/12,
                                                     /*transferCharacteristics=*/13);
    ASSERT_FALSE(nclx.isEmpty());
    const std::pair<const char*, QByteArray> cases[] = {{"icc", file.readAll()}, {"nclx", nclx}};
    for (const auto& [name, bytes] : cases) {
        const auto decoded = ImageDecoder::decode(bytes);
        ASSERT_TRUE(decoded.has_value()) << name;
        expectNear(decoded->pixelColor(16, 16), expected.pixelColor(16, 16), 3, name);
    }
}

// An nclx box whose transfer curve libheif does not know: libheif reads the profile with an
// error, and hands it back all the same. The picture decodes (as sRGB), and the profile is
// freed, as every one libheif hands over.
TEST(ImageDecoderTest, AnUnknownHeifTransferCurveDecodesAndLeaksNoProfile) {
    QImage picture(16, 16, QImage::Format_RGBA8888);
    picture.fill(QColor(200, 120, 40));
    QByteArray bytes =
        TestImages::heicWithNclx(picture, /*colourPrimaries=*/1, /*transferCharacteristics=*/13);
    // colr, nclx, then the primaries and the transfer curve, two bytes each: 200 is no curve.
    const qsizetype box = bytes.indexOf("colrnclx");
    ASSERT_GE(box, 0);
    // From the start of "colrnclx" the primaries lie at bytes 8 and 9 and the curve at 10 and 11,
    // high byte first.
    bytes[box + 10] = '\0';
    bytes[box + 11] = static_cast<char>(200);
    // The known curve is the control: its profile must be counted and freed in the same way. Both
    // files are encoded before the loop starts, so encoding cannot disturb the count.
    for (const auto& [name, data] :
         {std::pair{"known curve", TestImages::heicWithNclx(picture, 1, 13)},
          std::pair{"unknown curve", bytes}}) {
        SCOPED_TRACE(name);
        const size_t before = handedOutEver;
        const auto decoded = ImageDecoder::decode(data);
        ASSERT_TRUE(decoded.has_value());
        expectNear(decoded->pixelColor(8, 8), QColor(200, 120, 40), 3, name);
        const std::lock_guard lock(handedOutMutex);
        EXPECT_EQ(handedOutEver, before + 1) << "the profile was asked for once";
        // The set covers the whole process, so a profile left by an earlier test in the same run
        // shows up here as well.
        EXPECT_TRUE(handedOut.empty()) << handedOut.size() << " profiles not freed";
    }
}

TEST(ImageDecoderTest, RefusesWhatNoDecoderTakesAndImagesBeyondTheBounds) {
    // The literal is split after \x18 because the f that follows is a hex digit and would join the
    // escape. The length is given since the zero bytes would end the string early; 0x18 is 24, the
    // size of the whole box.
    const QByteArray ftypOnly("\0\0\0\x18"
                              "ftypheic\0\0\0\0mif1heic",
                              24);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // One bit per pixel keeps this picture near 16 MiB in memory, while its decoded size passes
    // the bound.
    QImage mono(16384, 8193, QImage::Format_Mono);
    mono.fill(0);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("not an image at all")},
        {"a HEIF header without items", ftypOnly},
        {"cut PNG", TestImages::encoded(gradient(40, 40, true), "png").left(60)},
        {"wider than 16384", TestImages::encoded(QImage(16385, 1, QImage::Format_Mono), "png")},
        {"taller than 16384", TestImages::encoded(QImage(1, 16385, QImage::Format_Mono), "png")},
        // 16384 × 8193 × 4 bytes is just over 512 MiB.
        {"over 512 MiB decoded", TestImages::encoded(mono, "png")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageDecoder::decode(c.bytes),
                  std::unexpected(ImageDecoder::DecodeError::unreadable))
            << c.name;
    }
    EXPECT_TRUE(ImageDecoder::isHeif(ftypOnly));
    EXPECT_TRUE(
        ImageDecoder::decode(TestImages::encoded(QImage(16384, 1, QImage::Format_Mono), "png"))
            .has_value());
    // 16384 × 8192 × 4 is 512 MiB exactly and still fits: the bound is inclusive.
    EXPECT_TRUE(ImageDecoder::fitsDecodeBounds(16384, 8192));
    EXPECT_FALSE(ImageDecoder::fitsDecodeBounds(16384, 8193));
}

TEST(ImageDecoderTest, ReadsOnlyRegularFilesWithinTheBound) {
    QTemporaryDir directory;
    // The content is no PNG, which readFile does not mind: it only delivers bytes.
    const QString image =
        TestImages::writeFile(directory.path(), QStringLiteral("a.png"), QByteArray("0123456789"));
    const QString link = directory.filePath(QStringLiteral("link.png"));
    ASSERT_EQ(::symlink(QFile::encodeName(image).constData(), QFile::encodeName(link).constData()),
              0);
    const QString fifo = directory.filePath(QStringLiteral("fifo.png"));
    // Nothing writes to this FIFO, so a reader that opened it in blocking mode would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Sparse: a byte over the bound costs no disk.
    const QString huge = directory.filePath(QStringLiteral("huge.png"));
    ASSERT_EQ(::truncate(QFile::encodeName(TestImages::writeFile(directory.path(),
                                                                 QStringLiteral("huge.png"), {}))
                             .constData(),
                         ImageDecoder::maximumFileBytes + 1),
              0);
    ASSERT_TRUE(QDir(directory.path()).mkdir(QStringLiteral("folder.png")));

    EXPECT_EQ(ImageDecoder::readFile(image), QByteArray("0123456789"));
    EXPECT_EQ(ImageDecoder::readFile(link), QByteArray("0123456789"));
    using enum ImageDecoder::ReadError;
    // A missing path is reported like a folder or a FIFO; only the size has an error of its own.
    const std::pair<QString, ImageDecoder::ReadError> failures[] = {
        {fifo, notRegularFile},
        {directory.filePath(QStringLiteral("folder.png")), notRegularFile},
        {directory.filePath(QStringLiteral("missing.png")), notRegularFile},
        {huge, tooLarge},
    };
    for (const auto& [path, error] : failures) {
        EXPECT_EQ(ImageDecoder::readFile(path), std::unexpected(error)) << path.toStdString();
    }
}

} // namespace
