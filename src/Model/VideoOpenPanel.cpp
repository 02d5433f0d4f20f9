/*
 * Fills in the panel's texts in Russian for that language and in English for every other one; both
 * get the same movie types.
 */
#include "Model/VideoOpenPanel.h"

VideoOpenPanel VideoOpenPanel::make(AppLanguage language, bool allowsMultipleSelection) {
    const bool russian = language == AppLanguage::russian;
    return VideoOpenPanel{
        russian ? QStringLiteral("Выберите видео") : QStringLiteral("Choose Video"),
        russian ? QStringLiteral("Выбрать") : QStringLiteral("Choose"),
        {QStringLiteral("video/quicktime"), QStringLiteral("video/mp4")},
        allowsMultipleSelection,
    };
}
