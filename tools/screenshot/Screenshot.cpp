// Opens the window on the display, solves the game's example problem through
// its controls and saves a picture of it: reckondo-screenshot OUT.png

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>

#include "U_ReckondoPlus.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Reckondo Plus!");
    if (argc < 2) {
        std::fprintf(stderr, "usage: reckondo-screenshot OUT.png\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    TForm1 form;
    form.show();
    const int values[] = {25, 50, 75, 100, 3, 6};
    for (int i = 0; i < 6; ++i) form.VEdts[i + 1]->setValue(values[i]);
    form.TargetEdt->setValue(952);
    int status = 1;
    QObject::connect(&form, &TForm1::SearchFinished, &app, [&] {
        // Let the last results paint before the picture is taken.
        QTimer::singleShot(300, &app, [&] {
            const QPixmap shot = form.screen()->grabWindow(form.winId());
            status = shot.save(out) ? 0 : 1;
            if (status != 0) std::fprintf(stderr, "cannot write %s\n", argv[1]);
            app.quit();
        });
    });
    QTimer::singleShot(500, &form, [&] { form.EvalBtn->click(); });
    app.exec();
    return status;
}
