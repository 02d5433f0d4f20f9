// Launches the way the application does: claims the single instance of the settings folder
// that XDG_CONFIG_HOME gives, with its arguments as the paths, and prints "first" or "second".
// As the first it ends at once: the tests use it as a later launch.
#include "Platform/SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    SingleInstance instance;
    const SingleInstance::Role role = instance.claim(application.arguments().mid(1));
    std::printf("%s\n", role == SingleInstance::Role::second ? "second" : "first");
    return 0;
}
