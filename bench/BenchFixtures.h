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

// The 1080p25 movies the playback benchmarks measure: 64 s of FFmpeg's moving test pattern, as
// H.264 (a keyframe every 50 frames, two B-frames between references, as a delivery file is
// cut), ProRes 422 or ProRes 422 HQ (10-bit 4:2:2, every frame a keyframe, as an editor's
// export is).
enum class BenchMovie { h264Gop50, proRes422, proRes422HQ };

constexpr int kBenchMovieRate = 25;
constexpr int kBenchMovieSeconds = 64;
constexpr int kBenchMovieFrames = kBenchMovieRate * kBenchMovieSeconds;

// Its name in bench-fixtures/.
inline QString benchMovieFileName(BenchMovie movie) {
    switch (movie) {
    case BenchMovie::h264Gop50:
        return QStringLiteral("h264-1080p25-gop50.mov");
    case BenchMovie::proRes422:
        return QStringLiteral("prores422-1080p25.mov");
    case BenchMovie::proRes422HQ:
        return QStringLiteral("prores422hq-1080p25.mov");
    }
    return {};
}

// Its path, made when missing.
inline QString requiredBenchMovie(BenchMovie movie) {
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2")
                              .arg(kBenchMovieRate)
                              .arg(kBenchMovieSeconds)};
    if (movie == BenchMovie::h264Gop50) {
        arguments << QStringList{QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                                 QStringLiteral("-preset"),  QStringLiteral("veryfast"),
                                 QStringLiteral("-g"),       QStringLiteral("50"),
                                 QStringLiteral("-bf"),      QStringLiteral("2"),
                                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    } else {
        arguments << QStringList{QStringLiteral("-c:v"),
                                 QStringLiteral("prores_ks"),
                                 QStringLiteral("-profile:v"),
                                 movie == BenchMovie::proRes422HQ ? QStringLiteral("3")
                                                                  : QStringLiteral("2"),
                                 QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv422p10le")};
    }
    return requiredBenchMovie(benchMovieFileName(movie), arguments);
}
