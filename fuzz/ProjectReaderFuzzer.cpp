// The project reader takes files from anywhere: it must never crash, whatever it reads must
// write and read back, and with unique slot and version ids (the program never makes
// duplicates) the file read back holds the same session and residue.
#include "Project/JSONResidue.h"
#include "Project/OrsanProject.h"
#include "Project/OrsanProjectCoding.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto project = OrsanProject::decode(bytes);
    if (!project) {
        (void)project.error().message(AppLanguage::russian);
        return 0;
    }
    auto tree = project->understoodTree();
    if (!tree) {
        std::abort();
    }
    const auto written =
        OrsanProjectCoding::fileBytes(JSONResidue::merging(project->residue, *std::move(tree)));
    if (!written) {
        std::abort();
    }
    const auto again = OrsanProject::decode(*written);
    if (!again) {
        std::abort();
    }
    if (idsAreUnique(project->session.timeline) &&
        (again->session != project->session || again->residue != project->residue ||
         again->projectID != project->projectID || again->projectName != project->projectName)) {
        std::abort();
    }
    return 0;
}
