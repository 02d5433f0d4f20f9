// The project reader takes files from anywhere: it must never crash, whatever it reads must
// write and read back, also after its optional objects were taken away or changed form, and
// with unique slot and version ids (the program never makes duplicates) the file read back
// holds the same session and residue.
#include "Project/OrsanProject.h"
#include "Project/OrsanProjectFile.h"

#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

bool idsAreUnique(const VideoTimeline& timeline) {
    std::set<QUuid> seen;
    for (const PictureSlot& slot : timeline.items) {
        if (!seen.insert(slot.id).second) {
            return false;
        }
        for (const PictureVersion& version : slot.versions) {
            if (!seen.insert(version.id).second) {
                return false;
            }
        }
    }
    return true;
}

// Writes the project as the writer does and reads it back: the file must read, and with unique
// ids it must hold the same session and what is left of the residue.
void checkRoundTrip(OrsanProject project, bool idsUnique) {
    const auto written = OrsanProjectFile::encode(project);
    if (!written) {
        std::abort();
    }
    const auto again = OrsanProject::decode(*written);
    if (!again) {
        std::abort();
    }
    if (idsUnique &&
        (again->session != project.session || again->residue != project.residue ||
         again->projectID != project.projectID || again->projectName != project.projectName)) {
        std::abort();
    }
}

// Each optional object of the session taken away, or given the other of its forms.
OrsanProject withOptionalObjectsCleared(OrsanProject project) {
    ProjectSession::OverlaySection& overlay = project.session.overlay;
    overlay.imageWatermark.source.reset();
    overlay.textWatermark.fontSource.reset();
    overlay.timecode.custom.fontSource.reset();
    return project;
}

OverlayFontSource otherCase(const std::optional<OverlayFontSource>& source) {
    if (source && source->asSystem() != nullptr) {
        return OverlayFontSource::file(QByteArray("font"));
    }
    return OverlayFontSource::system(QStringLiteral("DejaVuSans"));
}

OrsanProject withOptionalObjectsSwitched(OrsanProject project) {
    ProjectSession::OverlaySection& overlay = project.session.overlay;
    WatermarkImageSource image;
    image.displayName = QStringLiteral("other.png");
    overlay.imageWatermark.source = image;
    overlay.textWatermark.fontSource = otherCase(overlay.textWatermark.fontSource);
    overlay.timecode.custom.fontSource = otherCase(overlay.timecode.custom.fontSource);
    return project;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto project = OrsanProject::decode(bytes);
    if (!project) {
        (void)project.error().message(AppLanguage::russian);
        // Refused: the round trips below are not reached.
        return -1;
    }
    const bool idsUnique = idsAreUnique(project->session.timeline);
    checkRoundTrip(*project, idsUnique);
    checkRoundTrip(withOptionalObjectsCleared(*project), idsUnique);
    checkRoundTrip(withOptionalObjectsSwitched(*project), idsUnique);
    return 0;
}
