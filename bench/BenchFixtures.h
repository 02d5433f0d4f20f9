#pragma once

// Shared by the benchmark programs: their Qt application and the movies they measure, made
// once with the ffmpeg command-line tool into bench-fixtures/ beside the program and reused.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

inline QCoreApplication& benchApplication() {
    static int argc = 1;
    static char name[] = "orsan-bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// bench-fixtures/ beside the program, made when missing.
inline QString benchFixtureDirectory() {
    benchApplication();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-fixtures");
    QDir().mkpath(dir);
    return dir;
}

// The path of bench-fixtures/<fileName>, made with `ffmpeg <encodeArguments> <file>` when it is
// not there yet. Benchmark programs run side by side share the folder, so making a movie holds a
// lock, and a half-written file never takes the final name. Empty, with the reason in error, when
// ffmpeg fails.
inline QString benchMovie(const QString& fileName, const QStringList& encodeArguments,
                          QString& error) {
    const QString dir = benchFixtureDirectory();
    const QString path = dir + QLatin1Char('/') + fileName;
    if (QFileInfo(path).isFile()) {
        return path;
    }
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        error = QStringLiteral("cannot lock ") + QString::fromLocal8Bit(lockPath);
        if (lock >= 0) {
            ::close(lock);
        }
        return {};
    }
    if (!QFileInfo(path).isFile()) {
        // Keeps the extension, so that ffmpeg picks the container from the name.
        const QString partial = dir + QStringLiteral("/.partial-") + fileName;
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y"),
                                 QStringLiteral("-loglevel"), QStringLiteral("error")} +
                         encodeArguments + QStringList{partial});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitStatus() != QProcess::NormalExit ||
            ffmpeg.exitCode() != 0) {
            // A tool that never started says nothing; Qt says why (not found, no permission).
            const QString output = QString::fromUtf8(ffmpeg.readAll());
            error = QStringLiteral("ffmpeg failed: ") +
                    (output.isEmpty() ? ffmpeg.errorString() : output);
            QFile::remove(partial);
        } else if (::rename(QFile::encodeName(partial).constData(),
                            QFile::encodeName(path).constData()) != 0) {
            error = QStringLiteral("cannot rename the movie into place");
        }
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return error.isEmpty() ? path : QString();
}

// As benchMovie, for programs that cannot go on without the movie.
inline QString requiredBenchMovie(const QString& fileName, const QStringList& encodeArguments) {
    QString error;
    const QString path = benchMovie(fileName, encodeArguments, error);
    if (path.isEmpty()) {
        qFatal("%s", qPrintable(error));
    }
    return path;
}
