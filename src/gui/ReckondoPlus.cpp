// Reckondo Plus!: creates the application and its one window.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <memory>

#include "U_ReckondoPlus.h"

namespace {

void Describe(QCoreApplication& app) {
    app.setApplicationName("reckondo-plus");
    app.setApplicationVersion(RECKONDO_VERSION);
}

}  // namespace

int main(int argc, char** argv) {
    // Only --help, --version and --threads: a problem is entered in the window.
    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption threads("threads", "Search with N threads (default: every core).", "N");
    parser.addOption(threads);
    {
        // --help and --version print and end without a display: no window
        // system is touched before they have been looked for. The rest is
        // checked once the window system has taken its own options.
        auto core = std::make_unique<QCoreApplication>(argc, argv);
        Describe(*core);
        parser.setApplicationDescription("Solves numbers-round problems by exhaustive search.\nHelp page: " +
                                         TForm1::FooterUrl());
        parser.parse(core->arguments());
        if (parser.isSet(help)) parser.showHelp(0);
        if (parser.isSet(version)) parser.showVersion();
    }

    QApplication app(argc, argv);
    Describe(app);
    QApplication::setApplicationDisplayName("Reckondo Plus!");
    QApplication::setDesktopFileName("net.reckondo.ReckondoPlus");
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/%1.png").arg(size));
    QApplication::setWindowIcon(QIcon::fromTheme("net.reckondo.ReckondoPlus", icon));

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
