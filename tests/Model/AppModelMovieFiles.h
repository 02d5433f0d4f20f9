#pragma once

#include "Platform/ParallelWorkPool.h"
#include "support/TestMovies.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>
#include <gtest/gtest.h>

// Movie files under names of a test's choosing, and the waiting that real inspections need.
namespace AppModelMovieFiles {

// A copy of a test movie in the folder under the name.
inline QString movieNamed(const QTemporaryDir& dir, TestMovies::Kind kind, const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(TestMovies::path(kind), path)) << name.toStdString();
    return path;
}

// Lets every inspection started so far finish and hands its result to the model, also the
// results the model then drops, which leave no trace to wait for.
inline void finishBackgroundWork() {
    ParallelWorkPool::pool()->waitForDone();
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// An identifier as log lines write it.
inline QString upperText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The lines begin with the prefixes, one each, in order, and there are no others.
inline void expectLinesBeginWith(const QStringList& lines, const QStringList& prefixes) {
    ASSERT_EQ(lines.size(), prefixes.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(prefixes[i]))
            << lines[i].toStdString() << "\n  should begin with\n"
            << prefixes[i].toStdString();
    }
}

} // namespace AppModelMovieFiles
