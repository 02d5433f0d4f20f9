#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A home of its own for a program a test starts: a temporary folder with the desktop's config,
// state, data, cache and runtime folders made (the runtime folder private, as the desktop
// requires), so that the program's settings, logs and caches never touch the user's.
class PrivateHome {
public:
    PrivateHome();

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    // `base` with HOME and the XDG folders pointing here.
    QProcessEnvironment environment(QProcessEnvironment base) const;

private:
    QTemporaryDir m_folder;
};
