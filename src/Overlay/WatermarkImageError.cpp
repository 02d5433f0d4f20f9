/*
 * Turns an image error into the text for the chosen language and compares errors. English answers
 * for every language other than Russian. Both message functions switch over the same kinds, so a
 * new kind needs a text in each.
 */
#include "Overlay/WatermarkImageError.h"

QString WatermarkImageError::englishMessage() const {
    switch (kind) {
    case Kind::unsupportedFormat:
        // An empty extension would leave the sentence without its subject, so it has a text of its
        // own; "gif" gives "GIF is not supported…".
        if (fileExtension.isEmpty()) {
            return QStringLiteral("Unsupported image format. Use PNG, JPEG or TIFF");
        }
        return fileExtension.toUpper() + QStringLiteral(" is not supported. Use PNG, JPEG or TIFF");
    case Kind::unreadable:
        return QStringLiteral("Image could not be read");
    case Kind::fullyTransparent:
        return QStringLiteral("Image is fully transparent — nothing to draw");
    case Kind::uniformColor:
        return QStringLiteral("Image is a single colour — nothing to trim to");
    case Kind::unavailable:
        return QStringLiteral("Image unavailable");
    }
    // Reached only when kind holds none of the listed values.
    return {};
}

QString WatermarkImageError::russianMessage() const {
    switch (kind) {
    case Kind::unsupportedFormat:
        if (fileExtension.isEmpty()) {
            return QStringLiteral("Неподдерживаемый формат. Используйте PNG, JPEG или TIFF");
        }
        return fileExtension.toUpper() +
               QStringLiteral(" не поддерживается. Используйте PNG, JPEG или TIFF");
    case Kind::unreadable:
        return QStringLiteral("Не удалось прочитать изображение");
    case Kind::fullyTransparent:
        return QStringLiteral("Изображение полностью прозрачное — нечего рисовать");
    case Kind::uniformColor:
        return QStringLiteral("Изображение одного цвета — нечего обрезать");
    case Kind::unavailable:
        return QStringLiteral("Изображение недоступно");
    }
    return {};
}

QString WatermarkImageError::message(AppLanguage language) const {
    return language == AppLanguage::russian ? russianMessage() : englishMessage();
}

// The extension counts for unsupportedFormat alone, and its case matters there: "gif" and "GIF"
// are different errors although their messages read the same.
bool WatermarkImageError::operator==(const WatermarkImageError& other) const {
    return kind == other.kind &&
           (kind != Kind::unsupportedFormat || fileExtension == other.fileExtension);
}
