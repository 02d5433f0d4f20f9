/*
 * Makes small image files and bytes for tests: pictures are encoded by Qt into a byte array and
 * written to a directory the caller names. A HEIC file comes from a PNG written beside it and
 * handed to the external encoder, while HEIC bytes with a chosen colour description are built in
 * memory by direct calls to libheif. Failure is told by an empty result, not by an exception, so
 * callers have to check what they get.
 */
#include "TestImages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <cstring>
#include <libheif/heif.h>

QByteArray TestImages::encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality, the default, leaves the writer's own setting for the format.
    if (quality >= 0) {
        writer.setQuality(quality);
    }
    if (!writer.write(image)) {
        return {};
    }
    return bytes;
}

QString TestImages::writeFile(const QString& directory, const QString& name,
                              const QByteArray& bytes) {
    const QString path = QDir(directory).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

std::optional<QString> TestImages::heicFile(const QImage& image, const QString& directory,
                                            const QString& name, const QStringList& arguments) {
    const QString png =
        writeFile(directory, name + QStringLiteral(".source.png"), encoded(image, "png"));
    if (png.isEmpty()) {
        return std::nullopt;
    }
    const QString output = QDir(directory).filePath(name);
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start(QStringLiteral("heif-enc"), QStringList(arguments)
                                                  << QStringLiteral("-o") << output << png);
    // waitForFinished() is also false when the program could not be started, so a missing encoder
    // and one still running after two minutes both end here. The output's existence is checked on
    // top of the exit code.
    if (!encoder.waitForFinished(120'000) || encoder.exitStatus() != QProcess::NormalExit ||
        encoder.exitCode() != 0 || !QFile::exists(output)) {
        return std::nullopt;
    }
    QFile::remove(png);
    return output;
}

QImage TestImages::logoOn(QSize canvas, QColor background, QRect logo, QColor ink) {
    QImage image(canvas, QImage::Format_RGBA8888);
    image.fill(background);
    QPainter painter(&image);
    painter.fillRect(logo, ink);
    return image;
}

QByteArray TestImages::heicWithNclx(const QImage& image, int colourPrimaries,
                                    int transferCharacteristics) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    heif_image* picture = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &picture)
            .code != heif_error_Ok) {
        return {};
    }
    heif_image_add_plane(picture, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    // Copied row by row because the two images pad their rows differently: QImage rounds a row up
    // to 4 bytes, so 5 pixels take 15 bytes of a 16-byte line, while libheif gives its own stride.
    for (int row = 0; row < rgb.height(); ++row) {
        std::memcpy(plane + static_cast<ptrdiff_t>(row) * stride, rgb.constScanLine(row),
                    static_cast<size_t>(rgb.width()) * 3);
    }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    heif_nclx_color_profile_set_color_primaries(nclx, static_cast<uint16_t>(colourPrimaries));
    heif_nclx_color_profile_set_transfer_characteristics(
        nclx, static_cast<uint16_t>(transferCharacteristics));
    heif_nclx_color_profile_set_matrix_coefficients(nclx, 6);
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(picture, nclx);

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray bytes;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
        heif_error_Ok) {
        // Lossless coding keeps the samples, and 4:4:4 keeps a colour value for each pixel, where
        // subsampling would average neighbours.
        heif_encoder_set_lossless(encoder, 1);
        heif_encoder_set_parameter(encoder, "chroma", "444");
        heif_encoding_options* options = heif_encoding_options_alloc();
        // Without this libheif leaves the nclx box out of the file.
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
        options->output_nclx_profile = nclx;
        if (heif_context_encode_image(context, picture, encoder, options, nullptr).code ==
            heif_error_Ok) {
            heif_writer writer{};
            writer.writer_api_version = 1;
            // The lambda captures nothing, as it has to convert to a plain C function pointer; the
            // array to fill comes back as `target`, the last argument of heif_context_write().
            // Appending also suits data handed over in several pieces.
            writer.write = [](heif_context*, const void* data, size_t size, void* target) {
                static_cast<QByteArray*>(target)->append(static_cast<const char*>(data),
                                                         static_cast<qsizetype>(size));
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(context, &writer, &bytes);
        }
        heif_encoding_options_free(options);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(picture);
    return bytes;
}
