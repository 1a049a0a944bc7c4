// Reckondo Plus!: creates the application and its one window.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>

#include "U_ReckondoPlus.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("reckondo-plus");
    QApplication::setApplicationDisplayName("Reckondo Plus!");
    QApplication::setApplicationVersion(RECKONDO_VERSION);
    QApplication::setDesktopFileName("net.reckondo.ReckondoPlus");
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/%1.png").arg(size));
    QApplication::setWindowIcon(QIcon::fromTheme("net.reckondo.ReckondoPlus", icon));

    // Only --help, --version and --threads: a problem is entered in the window.
    QCommandLineParser parser;
    parser.setApplicationDescription("Solves numbers-round problems by exhaustive search.\nHelp page: " +
                                     TForm1::FooterUrl());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption threads("threads", "Search with N threads (default: every core).", "N");
    parser.addOption(threads);
    parser.process(app);
    int32_t threadCount = DefaultThreadCount();
    if (parser.isSet(threads)) {
        bool ok = false;
        const int n = parser.value(threads).toInt(&ok);
        if (!ok || n < 1 || n > 1024) {
            std::fprintf(stderr, "reckondo-plus: thread count '%s' is not a whole number in 1..1024\n",
                         qPrintable(parser.value(threads)));
            return 2;
        }
        threadCount = n;
    }

    TForm1 form;
    form.SetThreads(threadCount);
    form.show();
    return app.exec();
}
