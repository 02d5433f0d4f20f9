#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// Image files made at test time: Qt's writers for PNG, JPEG and TIFF, heif-enc for HEIC.
namespace TestImages {

// The image encoded by Qt's writer of that format ("png", "jpg", "tiff").
QByteArray encoded(const QImage& image, const char* format, int quality = -1);

// Writes the bytes to directory/name and returns the path (empty when it could not).
QString writeFile(const QString& directory, const QString& name, const QByteArray& bytes);

// The image as a HEIC file made by heif-enc from a PNG of it, with any further arguments
// (for example "-L" for lossless); none when the encoder is missing or fails.
std::optional<QString> heicFile(const QImage& image, const QString& directory, const QString& name,
                                const QStringList& arguments = {});

// The image as HEIC bytes encoded through libheif with an nclx colour description (H.273
// primaries and transfer codes) in place of an ICC profile, losslessly.
QByteArray heicWithNclx(const QImage& image, int colourPrimaries, int transferCharacteristics);

// An opaque image of one colour with an opaque rectangle of another.
QImage logoOn(QSize canvas, QColor background, QRect logo, QColor ink);

} // namespace TestImages
