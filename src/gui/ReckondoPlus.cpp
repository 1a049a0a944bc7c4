// Reckondo Plus!: creates the application and its one window.

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <string>
#include <vector>

#include "SolveOptions.h"
#include "U_ReckondoPlus.h"
#include "search/WorkerPool.h"

namespace {

// Single-dash words such as -platform or -style are the window system's own
// options, which it takes out of the arguments when it starts.
bool MayBeToolkitOption(const std::string& arg) { return arg.size() > 2 && arg[0] == '-' && arg[1] != '-'; }

constexpr int kGoOn = -1;
constexpr int kAskAgain = -2;

// The solver's parser with the window's options: kGoOn, kAskAgain once the
// window system has taken its options, or the exit status.
int ParseWindowOptions(const std::vector<std::string>& args, TSolveOptions& opts, bool last) {
    std::string error;
    opts = TSolveOptions{};
    if (!ParseSolveOptions(args, opts, error, TArgSource::Window)) {
        bool toolkit = false;
        for (const std::string& a : args) toolkit = toolkit || MayBeToolkitOption(a);
        if (!last && toolkit) return kAskAgain;
        std::fprintf(stderr, "reckondo-plus: %s\n", error.c_str());
        return 2;
    }
    if (opts.Version) {
        std::puts("reckondo-plus " RECKONDO_VERSION);
        return 0;
    }
    return kGoOn;
}

// Needs the application object: the help page's place comes from the program's own.
int ShowHelp() {
    std::fputs(WindowUsage().c_str(), stdout);
    std::printf("Help page: %s\n", qPrintable(TForm1::FooterUrl()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --help, --version and bad arguments end without a display: no window
    // system is touched before they have been looked for.
    TSolveOptions opts;
    const int early = ParseWindowOptions(std::vector<std::string>(argv + 1, argv + argc), opts, false);
    if (early >= 0) return early;
    if (opts.Help) {
        const QCoreApplication core(argc, argv);
        return ShowHelp();
    }

    QApplication app(argc, argv);
    app.setApplicationName("reckondo-plus");
    app.setApplicationVersion(RECKONDO_VERSION);
    QApplication::setApplicationDisplayName("Reckondo Plus!");
    QApplication::setDesktopFileName("net.reckondo.ReckondoPlus");
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/%1.png").arg(size));
    QApplication::setWindowIcon(QIcon::fromTheme("net.reckondo.ReckondoPlus", icon));

    if (early == kAskAgain) {
        std::vector<std::string> rest;
        for (const QString& a : QApplication::arguments().mid(1)) rest.push_back(a.toStdString());
        if (const int status = ParseWindowOptions(rest, opts, true); status != kGoOn) return status;
        if (opts.Help) return ShowHelp();
    }

    TForm1 form;
    form.SetThreads(UsableThreads(opts.Threads > 0 ? opts.Threads : DefaultThreadCount()));
    form.show();
    return app.exec();
}
