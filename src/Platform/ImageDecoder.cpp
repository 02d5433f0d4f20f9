/*
 * Sends image bytes through one of two decoders and brings either result to one pixel format and
 * colour space. decode() bounds the input and lets isHeif() choose between decodeHeif() and
 * decodeWithQt(), whose image may still carry its own colour space; decode() then converts it to
 * sRGB and to decodedFormat. Both decoders test the announced size before decoding, where there is
 * one, and the real size afterwards. readFile() stands apart: it loads the bytes and narrows the
 * errors of RegularFile to its own.
 */
#include "Platform/ImageDecoder.h"

#include "Platform/RegularFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libheif/heif.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QImage::Format decodedFormat = QImage::Format_RGBA8888_Premultiplied;

// Needs four readable bytes. They are read as unsigned so that a byte above 0x7F is not
// sign-extended; 00 00 00 18 gives 24.
uint32_t bigEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

bool isHeifBrand(std::string_view brand) {
    static constexpr std::array<std::string_view, 14> brands = {
        "heic", "heix", "heim", "heis", "hevc", "hevx", "hevm",
        "hevs", "mif1", "mif2", "msf1", "avif", "avis", "avio"};
    for (const std::string_view known : brands) {
        if (brand == known) {
            return true;
        }
    }
    return false;
}

// An nclx description as a colour space. Transfer curves Qt cannot express (PQ, HLG) are read
// as sRGB: the picture is then too flat rather than missing.
QColorSpace colorSpaceOf(const heif_color_profile_nclx& nclx) {
    QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
    // Qt reads the gamma only together with TransferFunction::Gamma, so 0 does no harm for the
    // other curves.
    float gamma = 0.0F;
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_linear:
        transfer = QColorSpace::TransferFunction::Linear;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2F;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8F;
        break;
    // The BT.709 and sRGB curves both arrive here and keep the sRGB setting from above.
    default:
        break;
    }
    switch (nclx.color_primaries) {
    case heif_color_primaries_ITU_R_BT_709_5:
    // A file that leaves its primaries unspecified is treated as having those of sRGB.
    case heif_color_primaries_unspecified:
        return {QColorSpace::Primaries::SRgb, transfer, gamma};
    case heif_color_primaries_SMPTE_EG_432_1:
        return {QColorSpace::Primaries::DciP3D65, transfer, gamma};
    default:
        // Other primaries are passed on as the chromaticities libheif supplies. If Qt rejects them
        // the colour space is invalid, and decodeHeif() then leaves the image untagged.
        return {QPointF(nclx.color_primary_white_x, nclx.color_primary_white_y),
                QPointF(nclx.color_primary_red_x, nclx.color_primary_red_y),
                QPointF(nclx.color_primary_green_x, nclx.color_primary_green_y),
                QPointF(nclx.color_primary_blue_x, nclx.color_primary_blue_y),
                transfer,
                gamma};
    }
}

struct HeifNclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// Reads the colour space attached to the image. An invalid result means that no usable profile was
// found; it does not fail the decode, since decode() takes an untagged image as sRGB.
QColorSpace colorSpaceOf(const heif_image_handle* handle) {
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        // Left uninitialized because libheif fills the whole buffer; on an error it is discarded
        // unread.
        QByteArray profile(
            static_cast<qsizetype>(heif_image_handle_get_raw_color_profile_size(handle)),
            Qt::Uninitialized);
        if (profile.isEmpty() ||
            heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
            return {};
        }
        return QColorSpace::fromIccProfile(profile);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
        // libheif may hand a profile back together with its error (an unknown transfer curve):
        // it is ours to free either way.
        const std::unique_ptr<heif_color_profile_nclx, HeifNclxFree> profile(nclx);
        if (error.code != heif_error_Ok || !profile) {
            return {};
        }
        return colorSpaceOf(*profile);
    }
    default:
        return {};
    }
}

struct HeifContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifOptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Decodes the primary image of a HEIF file. Each libheif object goes into a unique_ptr as soon as
// it is obtained, so every early return releases what was acquired so far, in reverse order.
std::expected<QImage, ImageDecoder::DecodeError> decodeHeif(const QByteArray& data) {
    const auto unreadable = std::unexpected(ImageDecoder::DecodeError::unreadable);
    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context) {
        return unreadable;
    }
    // Refuses larger images while parsing, before any plane is allocated.
    heif_context_set_maximum_image_size_limit(context.get(), ImageDecoder::maximumSide);
    // The context refers to the caller's bytes instead of copying them, so data has to stay alive
    // and unchanged until the context is freed at the end of this function.
    if (heif_context_read_from_memory_without_copy(context.get(), data.constData(),
                                                   static_cast<size_t>(data.size()), nullptr)
            .code != heif_error_Ok) {
        return unreadable;
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) {
        return unreadable;
    }
    std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(rawHandle);
    const int handleWidth = heif_image_handle_get_width(handle.get());
    const int handleHeight = heif_image_handle_get_height(handle.get());
    // Turns away an oversized image before heif_decode_image() allocates its pixels.
    if (handleWidth < 1 || handleHeight < 1 ||
        !ImageDecoder::fitsDecodeBounds(handleWidth, handleHeight)) {
        return unreadable;
    }
    // Taken from the handle here because it selects the QImage format below. With the wrong one,
    // the later conversion would multiply colour by alpha twice or not at all.
    const bool premultiplied = heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
    const QColorSpace colorSpace = colorSpaceOf(handle.get());

    std::unique_ptr<heif_decoding_options, HeifOptionsFree> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    // Interleaved RGBA puts all four channels in one plane with the byte order of Qt's RGBA8888
    // formats, so rows can be copied without rearranging channels.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          heif_chroma_interleaved_RGBA, options.get())
                .code != heif_error_Ok ||
        rawImage == nullptr) {
        return unreadable;
    }
    std::unique_ptr<heif_image, HeifImageRelease> image(rawImage);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Rotation and mirroring are applied while decoding, so the plane's size may differ from
    // the handle's.
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    // A stride shorter than width * 4 would make the row copy below read past the end of a row.
    if (plane == nullptr || width < 1 || height < 1 || stride < width * 4 ||
        !ImageDecoder::fitsDecodeBounds(width, height)) {
        return unreadable;
    }
    QImage decoded(width, height,
                   premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    if (decoded.isNull()) {
        return unreadable;
    }
    const auto rowBytes = static_cast<size_t>(width) * 4;
    // Copied row by row because the two strides can differ: a row 3 pixels wide holds 12 bytes,
    // while the plane may start its next row after 16.
    for (int row = 0; row < height; ++row) {
        std::memcpy(decoded.scanLine(row), plane + static_cast<ptrdiff_t>(row) * stride, rowBytes);
    }
    // Frees libheif's pixels now, so they do not take up memory alongside the copy any longer than
    // needed.
    image.reset();
    if (colorSpace.isValid()) {
        decoded.setColorSpace(colorSpace);
    }
    return decoded;
}

// Decodes the first image Qt's readers find in the bytes. The result keeps the reader's own format
// and colour space; decode() evens these out.
std::expected<QImage, ImageDecoder::DecodeError> decodeWithQt(const QByteArray& data) {
    const auto unreadable = std::unexpected(ImageDecoder::DecodeError::unreadable);
    QByteArray bytes = data; // shared, not copied: the buffer only reads
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return unreadable;
    }
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Pixels stay as stored; an orientation tag in the file is not applied.
    reader.setAutoTransform(false);
    // The limit is given in mebibytes: 512 * 1024 * 1024 bytes become 512.
    reader.setAllocationLimit(static_cast<int>(ImageDecoder::maximumDecodedBytes / (1024 * 1024)));
    const QSize announced = reader.size();
    // Some formats cannot tell their size before decoding. These pass here and are caught by the
    // allocation limit or by the check after read().
    if (announced.isValid() &&
        !ImageDecoder::fitsDecodeBounds(announced.width(), announced.height())) {
        return unreadable;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() ||
        !ImageDecoder::fitsDecodeBounds(image.width(), image.height())) {
        return unreadable;
    }
    return image;
}

} // namespace

// The side checks come first and short-circuit, so the product is formed only for sides up to
// 16384 and cannot overflow. Both limits matter: 16384 × 8192 needs exactly 512 MiB and passes,
// while 16384 × 16384 needs 1 GiB and is refused.
bool ImageDecoder::fitsDecodeBounds(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= maximumSide && height <= maximumSide &&
           width * height * 4 <= maximumDecodedBytes;
}

// Looks at the brands only. A true result selects the libheif path but does not promise that the
// file decodes.
bool ImageDecoder::isHeif(const QByteArray& data) {
    if (data.size() < 16 || std::string_view(data.constData() + 4, 4) != "ftyp") {
        return false;
    }
    // Capped at the data's real size, so a box that claims to be longer cannot lead the loop past
    // the end.
    const int64_t boxSize = std::min<int64_t>(bigEndian32(data.constData()), data.size());
    if (isHeifBrand(std::string_view(data.constData() + 8, 4))) {
        return true;
    }
    // Compatible brands follow the major brand and its minor version.
    for (int64_t offset = 16; offset + 4 <= boxSize; offset += 4) {
        if (isHeifBrand(std::string_view(data.constData() + offset, 4))) {
            return true;
        }
    }
    return false;
}

std::expected<QImage, ImageDecoder::DecodeError> ImageDecoder::decode(const QByteArray& data) {
    if (data.isEmpty() || data.size() > maximumFileBytes) {
        return std::unexpected(DecodeError::unreadable);
    }
    std::expected<QImage, DecodeError> decoded =
        isHeif(data) ? decodeHeif(data) : decodeWithQt(data);
    if (!decoded) {
        return decoded;
    }
    // A reference into the expected value, so the conversions below change what is returned.
    QImage& image = *decoded;
    const QColorSpace colorSpace = image.colorSpace();
    // An untagged image skips the conversion and is only labelled sRGB further down.
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb)) {
        // Colour transforms need a format they know; indexed and grey images are widened.
        if (image.format() != QImage::Format_RGBA8888 &&
            image.format() != QImage::Format_RGBA8888_Premultiplied &&
            image.format() != QImage::Format_ARGB32 &&
            image.format() != QImage::Format_ARGB32_Premultiplied &&
            image.format() != QImage::Format_RGB32) {
            image.convertTo(image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                    : QImage::Format_RGBX8888);
        }
        // Has to run while the image still carries its source colour space; setting the sRGB tag
        // first would relabel the pixels without converting them.
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    if (image.format() != decodedFormat) {
        image.convertTo(decodedFormat);
    }
    image.setColorSpace(QColorSpace::SRgb);
    // Catches a conversion that left no image or a different format, so callers can rely on
    // decodedFormat.
    if (image.isNull() || image.format() != decodedFormat) {
        return std::unexpected(DecodeError::unreadable);
    }
    return decoded;
}

// Maps each RegularFile error to one of three outcomes. A path that does not exist is reported
// like a folder or a device, and a refused permission like a failed read.
std::expected<QByteArray, ImageDecoder::ReadError> ImageDecoder::readFile(const QString& path) {
    auto bytes = RegularFile::read(path, maximumFileBytes);
    if (bytes) {
        return *std::move(bytes);
    }
    switch (bytes.error()) {
    case RegularFile::Error::missing:
    case RegularFile::Error::notRegularFile:
        return std::unexpected(ReadError::notRegularFile);
    case RegularFile::Error::tooLarge:
        return std::unexpected(ReadError::tooLarge);
    case RegularFile::Error::permissionDenied:
    case RegularFile::Error::readFailed:
        break;
    }
    return std::unexpected(ReadError::readFailed);
}
