#pragma once

#include <QString>
#include <QUuid>

// Why a plan could not be applied, and the planned file it belongs to (a fresh id naming no
// file when it belongs to none).
struct ImportPlanError {
    QUuid id;
    // For the user, shown inside the planner's failure sentence.
    QString reason;

    static ImportPlanError row(const QUuid& id, QString reason) { return {id, std::move(reason)}; }

    bool operator==(const ImportPlanError&) const = default;
};
