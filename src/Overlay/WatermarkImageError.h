#pragma once

#include "Platform/AppLanguage.h"

#include <QString>

// Why a watermark image cannot be used, with the texts the settings window and the model
// show. Two errors are equal when they are the same case and, for an unsupported format,
// carry the same extension.
struct WatermarkImageError {
    enum class Kind { unsupportedFormat, unreadable, fullyTransparent, uniformColor, unavailable };

    Kind kind = Kind::unreadable;
    // The file extension exactly as given; only for unsupportedFormat.
    QString fileExtension;

    static WatermarkImageError unsupportedFormat(const QString& fileExtension) {
        return {Kind::unsupportedFormat, fileExtension};
    }
    static WatermarkImageError unreadable() { return {Kind::unreadable, {}}; }
    static WatermarkImageError fullyTransparent() { return {Kind::fullyTransparent, {}}; }
    static WatermarkImageError uniformColor() { return {Kind::uniformColor, {}}; }
    static WatermarkImageError unavailable() { return {Kind::unavailable, {}}; }

    QString englishMessage() const;
    QString russianMessage() const;
    QString message(AppLanguage language) const;

    bool operator==(const WatermarkImageError& other) const;
};
