// Reckondo Plus!: creates the application and its one window.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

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

    // Only the customary --help and --version: a problem is entered in the window.
    QCommandLineParser parser;
    parser.setApplicationDescription("Solves numbers-round problems by exhaustive search.\nHelp page: " +
                                     TForm1::FooterUrl());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    TForm1 form;
    form.show();
    return app.exec();
}
