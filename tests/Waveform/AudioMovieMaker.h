#pragma once

#include "support/TestMovies.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

// Movies with audio made with the ffmpeg CLI into a test's own folder: `arguments` are the
// inputs, maps and codecs; the quiet flags and the output path are added here. Fails the test
// and throws when ffmpeg fails.
inline QString makeAudioMovie(const QTemporaryDir& folder, const QString& name,
                              const QStringList& arguments) {
    const QString path = folder.filePath(name);
    QStringList all{"-nostdin", "-v", "error", "-y"};
    all << arguments << path;
    const QString error = TestMovies::runFfmpeg(all);
    if (!error.isEmpty()) {
        ADD_FAILURE() << error.toStdString();
        throw std::runtime_error("ffmpeg failed");
    }
    return path;
}

// A lavfi input of `seconds` of the expression (in t, seconds) on every channel.
inline QStringList toneInput(const QString& expression, int channels, int rate, double seconds) {
    QString perChannel = expression;
    for (int c = 1; c < channels; ++c) {
        perChannel += QStringLiteral("|") + expression;
    }
    return {"-f", "lavfi", "-i",
            QStringLiteral("aevalsrc='%1':s=%2:d=%3").arg(perChannel).arg(rate).arg(seconds)};
}
