#include "Platform/FileNameOrder.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <vector>

QCollator FileNameOrder::collator() {
    // The C locale compares code points and ignores the numeric mode ("Reel 10" before
    // "Reel 2"); a session without a language sorts as the locale-neutral English order does.
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

void FileNameOrder::sort(QStringList& paths) {
    const QCollator collator = FileNameOrder::collator();
    std::vector<std::pair<QString, QString>> named;
    named.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) {
        named.emplace_back(QFileInfo(path).fileName(), path);
    }
    std::stable_sort(named.begin(), named.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.first, b.first) < 0;
    });
    for (qsizetype i = 0; i < paths.size(); ++i) {
        paths[i] = named[static_cast<size_t>(i)].second;
    }
}
