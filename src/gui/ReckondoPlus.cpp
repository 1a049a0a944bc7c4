// Reckondo Plus!: creates the application and its one window.

#include <QApplication>

#include "U_ReckondoPlus.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("reckondo-plus");
    QApplication::setApplicationDisplayName("Reckondo Plus!");
    QApplication::setApplicationVersion(RECKONDO_VERSION);
    TForm1 form;
    form.show();
    return app.exec();
}
