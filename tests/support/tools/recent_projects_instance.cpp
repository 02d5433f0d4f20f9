// The application model as the program runs it, without its windows, on a settings file that
// other instances share: opens the projects it is given when told to, and quits when told to,
// as a user who opens a few projects and then quits:
//
//   recent_projects_instance SETTINGS_FILE FOLDER PROJECT...
//
// FOLDER receives what is this instance's own (its standard settings, diagnostics log, recovery
// folder). Prints "ready" once the model is made. Each line "open" on standard input opens every
// project in order and prints "opened"; the line "quit", or the end of the input, quits the
// application as the program quits (the settings' last write included). Exit status 2 when a
// project does not open, 3 on a usage error.
#include "Model/AppModel.h"
#include "Platform/UserDefaults.h"
#include "support/FolderModelOptions.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: recent_projects_instance SETTINGS_FILE FOLDER PROJECT...\n");
        return 3;
    }
    const QDir folder(arguments[2]);
    const QStringList projects = arguments.mid(3);
    UserDefaults defaults(arguments[1]);
    UserDefaults standard(folder.filePath(QStringLiteral("standard.plist")));
    ScriptedPanelsAndAlerts panels;
    ScriptedMotionPreference motion;
    AppModel::Options options = folderModelOptions(folder);
    AppModel model(defaults, standard, panels, motion, std::move(options));

    int status = 0;
    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read <= 0) {
            commands.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, read);
        for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            const QByteArray command = input.left(end).trimmed();
            input.remove(0, end + 1);
            if (command == "open") {
                for (const QString& project : projects) {
                    model.projectDocument().openProject(project, AppLanguage::english);
                    if (!model.projectDocument().document() ||
                        model.projectDocument().document()->url != project) {
                        std::fprintf(stderr, "%s did not open\n", qPrintable(project));
                        status = 2;
                    }
                }
                std::printf("opened\n");
                std::fflush(stdout);
            } else if (command == "quit") {
                commands.setEnabled(false);
                QCoreApplication::quit();
                return;
            }
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    const int exitCode = QApplication::exec();
    return status != 0 ? status : exitCode;
}
