#include "Platform/SystemFontLookup.h"

#include "Platform/FontNameTable.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <fontconfig/fontconfig.h>
#include <memory>

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

QString stringOf(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// Loaded faces at 12 px, the size the overlay resolver hands out; other sizes are copies.
QHash<QString, QRawFont>& loadedFaces() {
    static QHash<QString, QRawFont> faces;
    return faces;
}

constexpr int lookedUpPixelSize = 12;

QRawFont loadFace(const SystemFontLookup::Face& face) {
    if (face.index == 0) {
        // The file's first face is exactly what a font loaded from the file's bytes is.
        return QRawFont(face.file, lookedUpPixelSize, QFont::PreferNoHinting);
    }
    // A later face of a collection, or a named instance, is reached through Qt's font database,
    // which indexed it from the same fontconfig data; the caller checks the name of what it got.
    QFont font = QFontDatabase::font(face.family, face.style, lookedUpPixelSize);
    font.setPixelSize(lookedUpPixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    return QRawFont::fromFont(font);
}

} // namespace

std::optional<SystemFontLookup::Face>
SystemFontLookup::byPostScriptName(const QString& postScriptName) {
    if (postScriptName.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray name = postScriptName.toUtf8();
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(name.constData()));
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, nullptr));
    // Installed faces come before the files this process registered, which may carry the same
    // name and may since have been deleted.
    for (const FcSetName setName : {FcSetSystem, FcSetApplication}) {
        FcFontSet* set = FcConfigGetFonts(nullptr, setName);
        if (set == nullptr) {
            continue;
        }
        // Listing, unlike matching, gives only faces that have the name (matching always answers
        // with the nearest font).
        std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
            FcFontSetList(nullptr, &set, 1, pattern.get(), objects.get()));
        if (!fonts) {
            continue;
        }
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            // fontconfig compares names without regard to case; a PostScript name is exact.
            if (stringOf(font, FC_POSTSCRIPT_NAME) != postScriptName) {
                continue;
            }
            int index = 0;
            if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) {
                index = 0;
            }
            Face face{postScriptName, stringOf(font, FC_FILE), index, stringOf(font, FC_FAMILY),
                      stringOf(font, FC_STYLE)};
            if (!face.file.isEmpty() && QFileInfo::exists(face.file)) {
                return face;
            }
        }
    }
    return std::nullopt;
}

std::optional<QRawFont> SystemFontLookup::load(const Face& face, double pixelSize) {
    const QString key = face.file + QLatin1Char('\n') + QString::number(face.index);
    auto found = loadedFaces().constFind(key);
    if (found == loadedFaces().constEnd()) {
        QRawFont loaded = loadFace(face);
        if (!loaded.isValid()) {
            return std::nullopt;
        }
        if (face.index != 0 && FontNameTable::postScriptName(loaded) != face.postScriptName) {
            return std::nullopt;
        }
        found = loadedFaces().insert(key, loaded);
    }
    QRawFont font = *found;
    font.setPixelSize(pixelSize);
    return font;
}
