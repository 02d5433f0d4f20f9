/*
 * Raises a parsed project object to format version 1 by handing it from one step's transform to
 * the next, ending at the first version without a step or the first transform that fails.
 */
#include "Project/OrsanProjectMigration.h"

const std::vector<OrsanProjectMigration::Step>& OrsanProjectMigration::steps() {
    static const std::vector<Step> list;
    return list;
}

std::expected<JSONValue::Object, OrsanProjectError>
OrsanProjectMigration::apply(const std::vector<Step>& steps, JSONValue::Object object,
                             int64_t fromVersion) {
    // From version -1 the steps for -1 and 0 must both exist; from 1 or above the object returns
    // unchanged.
    for (int64_t version = fromVersion; version < 1; ++version) {
        const Step* step = nullptr;
        for (const Step& candidate : steps) {
            if (candidate.sourceVersion == version) {
                step = &candidate;
                break;
            }
        }
        if (step == nullptr) {
            return std::unexpected(OrsanProjectError::malformed(
                QStringLiteral("no way to read format version ") + QString::number(version)));
        }
        // The move gives the object away, so the result must refill it before the next round.
        auto upgraded = step->transform(std::move(object));
        if (!upgraded) {
            return std::unexpected(upgraded.error());
        }
        object = *std::move(upgraded);
    }
    return object;
}
