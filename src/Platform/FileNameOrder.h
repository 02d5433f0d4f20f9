#pragma once

#include <QCollator>
#include <QStringList>

// The order a file manager lists files in: by file name, digit runs compared by their value
// and letters without regard to case, so "Reel 2" comes before "Reel 10".
struct FileNameOrder {
    FileNameOrder() = delete;

    // Sorts paths by their last component; names that compare equal keep their order.
    static void sort(QStringList& paths);

    // Compares names in that order.
    static QCollator collator();
};
