// The window, driven as a person would: by its controls, found by name.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

#include "FormDriver.h"
#include "TargetsView.h"
#include "U_ReckondoPlus.h"

namespace {

// An empty text gives one empty string, not an empty list, and a final newline adds an empty last
// line. A size or first() check on the result therefore has at least one element to look at.
QStringList MemoLines(const QPlainTextEdit* memo) { return memo->toPlainText().split('\n'); }

// The expressions figure of a timing line, without separators.
QString ExpressionsFigure(const QString& timeLine) {
    // Anchored at the end of the line, so only a complete timing line matches. "9999.9 seconds,
    // 1,234,567,890 expressions" captures "1,234,567,890" and comes back as "1234567890".
    static const QRegularExpression re(R"(seconds,\s+([\d,]+) expressions$)");
    const auto m = re.match(timeLine);
    // Without a match the result is empty and its toLongLong() is 0, so callers check for a
    // non-empty string or a figure above 0 before they trust a comparison.
    return m.hasMatch() ? m.captured(1).remove(',') : QString();
}


// Every value used, and no expression reaches the target: walked without the
// reasoning from reachable values, this search takes minutes, so it never ends
// by itself within a test.
const QList<int> kEndlessValues = {5, 5, 5, 10, 10, 10, 25, 25, 50};
// The values and target are endless only together with "Use all" and TValueChoice::Off, which
// SetEndlessProblem sets. Entered through SetProblem alone they do not promise a run that lasts.
constexpr int kEndlessTarget = 9837;

// Every control of the window, by its form name.
const char* const kControls[] = {
    "Memo1",     "Label1",    "Nbrvarsedt", "GroupBox1", "PlusBox",  "MinusBox", "TimesBox", "DivideBox",
    "Memo2",     "ProgressBar", "Label2",   "MaxToShow", "Countlbl", "Timelbl",  "GroupBox2", "V1Edt",
    "V2Edt",     "V3Edt",     "V4Edt",      "V5Edt",     "V6Edt",    "V7Edt",    "V8Edt",    "V9Edt",
    "Label6",    "TargetEdt", "UseAllBox",  "Filterbox", "Gen1Btn",  "Gen2Btn",  "EvalBtn",  "StopBtn",
    "StaticText1", "AllCountlbl", "TargetsBtn", "SolvableBox", "Statuslbl"};

// Lines of a text area that its layout broke onto more than one row.
QStringList WrappedLines(const QPlainTextEdit* memo) {
    // Works on what the layout has done so far: a block without a layout, or not yet laid out,
    // counts as not wrapped. The text area must have been shown at its final width for an empty
    // result to mean anything.
    QStringList wrapped;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        if (b.layout() && b.layout()->lineCount() > 1) wrapped << b.text();
    return wrapped;
}

}  // namespace

// Receives the footer's address instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so comparing with a one-element list checks both the address and
    // that it was opened just once.
    QList<QUrl> Opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, "open", so it has to stay a
    // slot with a single QUrl parameter. Renaming it breaks the tests at run time, not at compile
    // time.
    void open(const QUrl& url) { Opened.append(url); }
};

// Qt Test calls the private slots: initTestCase once, then init and cleanup around each test, so
// each test gets a window of its own. The helpers above the slots are not run as tests. A failed
// QVERIFY or QCOMPARE returns only from the function it stands in, which is why the helpers return
// values or lists and leave the checking to the test.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> Form;
    // A modal dialog runs its own event loop inside the call that opened it, so the test's next
    // line is not reached until the dialog closes. A timer still fires in that loop and can answer
    // the dialog from there.
    QTimer Watchdog;
    // Called with each modal dialog that shows up; without one, a dialog fails the test.
    std::function<void(QWidget*)> DialogHandler;
    // Filled by the watchdog and compared with an empty string in cleanup, after the test body has
    // returned, because a check inside the timer's lambda could not end the test.
    QString UnexpectedDialog;

    // Needs a living Form. A wrong name or a wrong control type ends the whole program through
    // qFatal, so callers use the result without a null check.
    template <typename T>
    T* Find(const char* name) {
        return FindControl<T>(*Form, name);
    }

    // Where each control is, in the window's coordinates.
    std::map<QString, QRect> Geometries() {
        // Positions are mapped to the window because a control's own geometry is relative to its
        // parent, and some controls may sit inside others. Hidden controls are included too, so
        // Stop and Evaluate can be compared at any time. Two of these maps can be compared whole
        // with QCOMPARE.
        std::map<QString, QRect> out;
        for (const char* name : kControls) {
            auto* w = Find<QWidget>(name);
            out[name] = QRect(w->mapTo(Form.get(), QPoint(0, 0)), w->size());
        }
        return out;
    }

    // Controls whose text does not fit in their box, with what they need.
    QStringList Clipped() {
        QStringList out;
        // One dimension too small is enough for an entry. A need of 120x20 in a box of 100x30 is
        // reported for its width although the height has room to spare.
        auto report = [&](const char* name, QSize need, QSize have) {
            if (need.width() > have.width() || need.height() > have.height())
                out << QString("%1 needs %2x%3, has %4x%5")
                           .arg(name)
                           .arg(need.width())
                           .arg(need.height())
                           .arg(have.width())
                           .arg(have.height());
        };
        for (const char* name : kControls) {
            QWidget* w = Find<QWidget>(name);
            if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
                // The text is laid out at the label's real width with practically unlimited
                // height, so the result shows how many rows it takes there. Three rows of 15
                // pixels in a label 30 pixels high are reported as 45 against 30. The size hint
                // would not do, since it is not tied to the width the label has now.
                const QRect r = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                                  Qt::TextWordWrap, label->text());
                report(name, r.size(), label->size());
            } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
                // The bar's width is measured from its current text plus 8 pixels of margin,
                // because its size hint does not follow the text. ShowLongestTexts must have put
                // the text there first.
                const QFontMetrics fm = bar->fontMetrics();
                report(name, QSize(fm.horizontalAdvance(bar->text()) + 8, bar->sizeHint().height()), bar->size());
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                report(name, group->minimumSizeHint(), group->size());
            } else if (!qobject_cast<QPlainTextEdit*>(w)) {
                // Plain text areas are left out of this check because they can scroll. Whether
                // their text fits is tested separately, with WrappedLines and the scroll bar's
                // range.
                report(name, w->sizeHint(), w->size());
            }
        }
        return out;
    }

    // No two controls of one parent overlap, except Stop lying on Evaluate
    // and the status on the progress bar (never shown together), and each
    // lies inside its parent.
    QStringList Overlaps() {
        QStringList out;
        std::vector<QWidget*> all;
        for (const char* name : kControls) all.push_back(Find<QWidget>(name));
        for (QWidget* a : all) {
            // A control's geometry is in its parent's coordinates, and the parent's rect() starts
            // at 0,0, so the two compare directly. In a parent 100 wide, a child at x 90 with
            // width 20 leaves it, while one with width 10 still fits.
            if (!a->parentWidget()->rect().contains(a->geometry())) out << a->objectName() + " leaves its parent";
            for (QWidget* b : all) {
                // Ordering by address visits each pair once and drops the pair of a control with
                // itself. Controls with different parents are skipped, as their geometries are in
                // different coordinates and could not be compared.
                if (a >= b || a->parentWidget() != b->parentWidget()) continue;
                // A set, because the addresses decide which of the two is a and which is b, and
                // that can change from run to run.
                const QSet<QString> pair{a->objectName(), b->objectName()};
                if (pair == QSet<QString>{"EvalBtn", "StopBtn"} || pair == QSet<QString>{"ProgressBar", "Statuslbl"})
                    continue;
                // Sharing at least one pixel counts as an overlap; controls that merely touch side
                // by side do not.
                if (a->geometry().intersects(b->geometry())) out << a->objectName() + " overlaps " + b->objectName();
            }
        }
        return out;
    }

    // The longest texts the captions, the fields and the progress bar can hold.
    void ShowLongestTexts() {
        Find<QLabel>("Countlbl")->setText("1000 solutions displayed");
        Find<QLabel>("AllCountlbl")->setText("of 2,147,483,646 in all");
        Find<QLabel>("Timelbl")->setText("9999.9 seconds,  1,234,567,890 expressions");
        Find<QSpinBox>("MaxToShow")->setValue(1000);
        // The count has to be set before the values: changing it puts all nine fields back to
        // their defaults, which would wipe out the -999 entries. Nine also makes every value field
        // visible.
        Find<QSpinBox>("Nbrvarsedt")->setValue(9);
        for (int i = 1; i <= 9; ++i)
            Find<QSpinBox>(QByteArray("V" + QByteArray::number(i) + "Edt").constData())->setValue(-999);
        Find<QSpinBox>("TargetEdt")->setValue(-9999);
        auto* bar = Find<QProgressBar>("ProgressBar");
        // A Qt progress bar returns an empty text() while its value is below the minimum. Setting
        // a value first makes sure Clipped measures the format set on the next line and not an
        // empty string.
        bar->setValue(bar->maximum());
        bar->setFormat("100.0%  \u00B7  size 9 of 9  \u00B7  99:59:59");
    }

    // Sets the count, the values, the target and "Use all", in that order, since a change of the
    // count resets the fields. Operators, filter, maximum and value choice keep what the test gave
    // them earlier, so a test that changed one and needs the default again must set it itself.
    void SetProblem(const QList<int>& values, int target, bool useAll = false) {
        EnterProblem(*Form, values, target, useAll);
    }

    // False means that SearchFinished did not come within kWaitMs. True does not prove that a
    // search took place: the signal also comes when the window shows its "No operations selected"
    // message in place of a run.
    bool RunToEnd() { return EvaluateToEnd(*Form); }

    // The run has started and shown that it runs.
    bool SearchShowsItRuns() {
        // All three signs are needed before a test goes on, since the tests then click Stop, send
        // keys or look at the pointer. IsSearching() by itself would say nothing about what the
        // user can see.
        return Form->IsSearching() && Find<QPushButton>("StopBtn")->isVisible() &&
               QApplication::overrideCursor() != nullptr;
    }

    void SetEndlessProblem() {
        SetProblem(kEndlessValues, kEndlessTarget, true);
        // The choice stays with this form. A test that later wants an ordinary run on the same
        // form has to set TValueChoice::Auto again, as aLongSearchShowsThatItLives does.
        Form->SetValueChoice(TValueChoice::Off);
    }

    // Starts the endless search and returns once it is running.
    bool StartEndlessSearch() {
        // The caller has to end this search by Stop, Escape or closing the window, because it does
        // not finish within a test. For the same reason RunToEnd cannot be used here: it would
        // wait out the full kWaitMs.
        SetEndlessProblem();
        QTest::mouseClick(Find<QPushButton>("EvalBtn"), Qt::LeftButton);
        return QTest::qWaitFor([&] { return SearchShowsItRuns(); }, kWaitMs);
    }

private slots:
    void initTestCase() {
        Watchdog.setInterval(50);
        connect(&Watchdog, &QTimer::timeout, this, [this] {
            // This runs every 50 ms for as long as a dialog is open, so a handler may be called
            // more than once for the same dialog and has to cope with that.
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            // With a handler set, the dialog is the handler's to close and is not recorded as
            // unexpected. A handler that leaves it open leaves the test stuck in the dialog's
            // event loop.
            if (DialogHandler) {
                DialogHandler(modal);
                return;
            }
            // The text is kept before the dialog is closed, so that the failure in cleanup can
            // show what the message said. Closing it lets the blocked test code go on.
            auto* box = qobject_cast<QMessageBox*>(modal);
            UnexpectedDialog = box ? box->text() : modal->objectName();
            modal->close();
        });
        Watchdog.start();
    }

    void init() {
        // The previous test's handler may hold references to that test's local variables, which
        // are gone by now. It has to be dropped before a dialog of this test can reach the
        // watchdog.
        DialogHandler = nullptr;
        UnexpectedDialog.clear();
        Form = std::make_unique<TForm1>();
        Form->show();
        // Shown first, then active: key presses and focus checks depend on the window being the
        // active one, and the window system grants that only after a delay.
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }

    void cleanup() {
        // The form goes first, so that a dialog or a pointer left behind by its destruction is
        // still caught by the two checks below.
        Form.reset();
        QCOMPARE(UnexpectedDialog, QString());
        // The override cursor belongs to the application, not to the form. One left on the stack
        // would outlive this window and make later tests see a busy pointer that their own search
        // did not set.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Fixes the defaults that other tests build on: six values, fields holding 1 to 9, a maximum
    // of 10, all operators and the filter on, "Use all" off. A changed default shows up here
    // first.
    void startUpState() {
        QCOMPARE(Form->windowTitle(), QString("Reckondo Plus!"));
        QCOMPARE(Form->size(), QSize(829, 591));
        QCOMPARE(Find<QSpinBox>("Nbrvarsedt")->value(), 6);
        for (int i = 1; i <= 9; ++i) {
            auto* v = Find<QSpinBox>(QByteArray("V" + QByteArray::number(i) + "Edt").constData());
            QCOMPARE(v->value(), i);
            // The three fields past the count exist and hold their numbers 7, 8 and 9, but are
            // hidden.
            QCOMPARE(v->isVisible(), i <= 6);
            QCOMPARE(v->minimum(), -999);
            QCOMPARE(v->maximum(), 999);
            QCOMPARE(v->accessibleName(), QString("Value %1").arg(i));
        }
        auto* target = Find<QSpinBox>("TargetEdt");
        QCOMPARE(target->value(), 0);
        QCOMPARE(target->minimum(), -9999);
        QCOMPARE(target->maximum(), 9999);
        auto* max = Find<QSpinBox>("MaxToShow");
        QCOMPARE(max->value(), 10);
        QCOMPARE(max->minimum(), 1);
        QCOMPARE(max->maximum(), 1000);
        for (const char* box : {"PlusBox", "MinusBox", "TimesBox", "DivideBox", "Filterbox"})
            QVERIFY2(Find<QCheckBox>(box)->isChecked(), box);
        QVERIFY(!Find<QCheckBox>("UseAllBox")->isChecked());
        // The captions are the multiplication sign U+00D7 and the division sign U+00F7, not the
        // letter x and a slash. Given by code point, they do not depend on the encoding of the
        // source.
        QCOMPARE(Find<QCheckBox>("TimesBox")->text(), QString(QChar(0xD7)));
        QCOMPARE(Find<QCheckBox>("DivideBox")->text(), QString(QChar(0xF7)));
        QCOMPARE(Find<QCheckBox>("UseAllBox")->toolTip(), QString("Always use all input values"));
        QCOMPARE(Find<QPushButton>("Gen2Btn")->toolTip(), QString("Generate random \"Reckondo\" game problem"));
        QCOMPARE(Find<QLabel>("Countlbl")->text(), QString());
        QCOMPARE(Find<QLabel>("Timelbl")->text(), QString());
        QCOMPARE(Find<QPlainTextEdit>("Memo2")->toPlainText(), QString("Solutions display here"));
        QVERIFY(Find<QPushButton>("EvalBtn")->isVisible());
        QVERIFY(!Find<QPushButton>("StopBtn")->isVisible());
        QVERIFY(!Find<QProgressBar>("ProgressBar")->isVisible());
        // The two buttons share one place.
        QCOMPARE(Find<QPushButton>("StopBtn")->geometry(), Find<QPushButton>("EvalBtn")->geometry());

        const QStringList help = MemoLines(Find<QPlainTextEdit>("Memo1"));
        // Indexes run from 0 to 25. The lines are compared with their trailing and doubled spaces,
        // so tidying the spaces of the help text fails this test.
        QCOMPARE(help.size(), 26);
        QCOMPARE(help[0], QString("Reckondo is a British TV program (or "));
        QCOMPARE(help[2], QString("and an \"expression search\"  mathematical "));
        QCOMPARE(help[7], QString());
        QCOMPARE(help[10], QString(" "));
        QCOMPARE(help[24], QString("\"Reckondo\" TV program."));
        QCOMPARE(help[25], QString(" "));

        const std::map<QByteArray, QString> names = {{"Nbrvarsedt", "Number of input values"},
                                                     {"TargetEdt", "Target"},
                                                     {"MaxToShow", "Max solutions to show"},
                                                     {"Memo1", "Help"},
                                                     {"Memo2", "Results"}};
        for (const auto& [name, accessible] : names)
            QCOMPARE(Find<QWidget>(name.constData())->accessibleName(), accessible);
    }

    void numberOfValuesArrowsOnly() {
        auto* n = Find<QSpinBox>("Nbrvarsedt");
        n->setFocus();
        // A typed 3 would be a valid count, so the value staying at 6 shows that the keyboard's
        // digits are ignored, not that the number was out of range. The Up key then steps from 6
        // to 7.
        QTest::keyClicks(n, "3");
        QCOMPARE(n->value(), 6);
        QTest::keyClick(n, Qt::Key_Up);
        QCOMPARE(n->value(), 7);
    }

    void numberOfValuesResetsTheFields() {
        auto* v1 = Find<QSpinBox>("V1Edt");
        v1->setValue(50);
        Find<QSpinBox>("V8Edt")->setValue(-3);
        // Going from 6 to 7 restores all nine fields, hidden ones included: V1 goes from 50 back
        // to 1, and V8, still hidden, from -3 back to 8.
        Find<QSpinBox>("Nbrvarsedt")->setValue(7);
        for (int i = 1; i <= 9; ++i) {
            auto* v = Find<QSpinBox>(QByteArray("V" + QByteArray::number(i) + "Edt").constData());
            QCOMPARE(v->value(), i);
            QCOMPARE(v->isVisible(), i <= 7);
        }
        Find<QSpinBox>("Nbrvarsedt")->setValue(1);
        QVERIFY(v1->isVisible());
        QCOMPARE(v1->value(), 1);
        QVERIFY(!Find<QSpinBox>("V2Edt")->isVisible());
    }

    void evaluateMatchesTheSolver() {
        SetProblem({25, 50, 75, 100, 3, 6}, 952);
        // The maximum and the filter are set to match the solver's options "-m 1000" and
        // "--no-filter" below. If either side changes alone, the two lists no longer describe the
        // same search.
        Find<QSpinBox>("MaxToShow")->setValue(1000);
        Find<QCheckBox>("Filterbox")->setChecked(false);
        QVERIFY(RunToEnd());

        QProcess solver;
        // A fixed locale keeps the solver's output the same on every machine, whatever language
        // and number format the user running the tests has set.
        solver.setProcessEnvironment([] {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("LC_ALL", "C");
            return env;
        }());
        // The reference engine: the window's fast search must agree with it.
        solver.start(RECKONDO_SOLVE,
                     {"--literal", "--no-filter", "-m", "1000", "-t", "952", "25", "50", "75", "100", "3", "6"});
        QVERIFY(solver.waitForFinished(kWaitMs));
        QStringList out = QString::fromUtf8(solver.readAllStandardOutput()).split('\n');
        out.removeLast();  // after the final newline
        // Only the first two lines are read: the count caption, then the timing line. The empty
        // piece after the last newline can therefore stay.
        const QStringList err = QString::fromUtf8(solver.readAllStandardError()).split('\n');
        // Guards against a comparison that proves little, such as two empty or very short lists.
        // With the filter on, the same problem shows only two solutions, as layoutHoldsStill
        // expects.
        QVERIFY(out.size() > 6);
        QCOMPARE(MemoLines(Find<QPlainTextEdit>("Memo2")), out);
        QCOMPARE(Find<QLabel>("Countlbl")->text(), err[0]);
        const QString figure = ExpressionsFigure(Find<QLabel>("Timelbl")->text());
        QVERIFY(!figure.isEmpty());
        // Only the number of expressions is compared, because the seconds differ from one run to
        // the next. Both engines must report the same figure even though they search in different
        // ways.
        QCOMPARE(figure, ExpressionsFigure(err[1]));
        QCOMPARE(figure.toLongLong(), Form->LastRun().Summary().ExprCount);
        QVERIFY(!Find<QPushButton>("StopBtn")->isVisible());
        QVERIFY(Find<QPushButton>("EvalBtn")->isEnabled());
    }

    void closestWhenNothingIsExact() {
        // With 3 and 5 the results include 8, 2 and 15. The product is nearest to 100, at a
        // distance of 85, so it is the one line below "Closest:".
        SetProblem({3, 5}, 100);
        QVERIFY(RunToEnd());
        QCOMPARE(MemoLines(Find<QPlainTextEdit>("Memo2")), (QStringList{"Closest:", "   3*5 = 15"}));
        QCOMPARE(Find<QLabel>("Countlbl")->text(), QString());
    }

    void noOperatorsSelected() {
        // An ordinary run first, so that the count and time labels hold something. The second half
        // can then show that the refused run leaves them as they were.
        SetProblem({2, 5}, 7);
        QVERIFY(RunToEnd());
        const QString count = Find<QLabel>("Countlbl")->text();
        const QString time = Find<QLabel>("Timelbl")->text();
        QCOMPARE(count, QString("1 solutions displayed"));

        for (const char* box : {"PlusBox", "MinusBox", "TimesBox", "DivideBox"}) Find<QCheckBox>(box)->setChecked(false);
        QString shown;
        bool busyWhileShown = false;
        DialogHandler = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // The watchdog may call again before the dialog is gone; the first call's text is kept
            // and the later ones do nothing.
            if (!box || !shown.isEmpty()) return;
            shown = box->text();
            // Looked at while the dialog is open, but checked after the run, since a QVERIFY in
            // this lambda would leave only the lambda.
            busyWhileShown = QApplication::overrideCursor() != nullptr;
            box->accept();
        };
        QVERIFY(RunToEnd());
        QCOMPARE(shown, QString("No operations selected"));
        QVERIFY(busyWhileShown);
        // Two empty strings mean that the results area holds a single newline: the old solution
        // has gone although no new one came.
        QCOMPARE(MemoLines(Find<QPlainTextEdit>("Memo2")), (QStringList{"", ""}));
        QCOMPARE(Find<QLabel>("Countlbl")->text(), count);
        QCOMPARE(Find<QLabel>("Timelbl")->text(), time);
        QVERIFY(!Find<QPushButton>("StopBtn")->isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void stopDuringALongSearch() {
        // Made before the search starts, so the later check for a count of 0 covers the whole time
        // up to the click on Stop.
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        QVERIFY(StartEndlessSearch());
        auto* stop = Find<QPushButton>("StopBtn");
        QVERIFY(!Find<QPushButton>("EvalBtn")->isEnabled());
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QVERIFY(Find<QProgressBar>("ProgressBar")->isVisible());
        QCOMPARE(Find<QLabel>("Timelbl")->text(), QString());
        // The window stays responsive: other controls work during the search.
        Find<QPushButton>("Gen1Btn")->click();
        // Waiting for visible progress makes sure that Stop interrupts work already under way. The
        // check that follows shows that Generate 1, clicked in the meantime, did not end the
        // search.
        QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>("ProgressBar")->value() > 0, kWaitMs);
        QVERIFY(Form->IsSearching());
        QCOMPARE(done.count(), 0);
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        QVERIFY(!stop->isVisible());
        QVERIFY(!Find<QProgressBar>("ProgressBar")->isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        const QString figure = ExpressionsFigure(Find<QLabel>("Timelbl")->text());
        QVERIFY(figure.toLongLong() > 0);
        // A stopped run still gives its timing line, and the figure in it has to agree with the
        // summary of the run.
        QCOMPARE(figure.toLongLong(), Form->LastRun().Summary().ExprCount);
        QCOMPARE(MemoLines(Find<QPlainTextEdit>("Memo2")).first(), QString("Closest:"));
        QCOMPARE(Find<QLabel>("Countlbl")->text(), QString());
    }

    void keyboardStartsAndStops() {
        SetEndlessProblem();
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        Find<QSpinBox>("TargetEdt")->setFocus();
        QTest::keyClick(Find<QSpinBox>("TargetEdt"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(SearchShowsItRuns(), kWaitMs);
        // A second Enter while it runs starts nothing new.
        QTest::keyClick(Form.get(), Qt::Key_Return);
        QVERIFY(Form->IsSearching());
        QTest::keyClick(Form.get(), Qt::Key_Escape);
        // One signal in all: had the second Enter queued another run, the count would go past 1 or
        // the window would still be searching.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        QVERIFY(!Form->IsSearching());
        QCOMPARE(MemoLines(Find<QPlainTextEdit>("Memo2")).first(), QString("Closest:"));
    }

    void closingDuringALongSearch() {
        QVERIFY(StartEndlessSearch());
        Form->close();
        // The wait is for the window to disappear, and only then is the search checked. This fixes
        // the order that closing must keep: the search has ended by the time the window is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!Form->isVisible(), kWaitMs);
        QVERIFY(!Form->IsSearching());
    }

    void resultsAreReadOnly() {
        SetProblem({2, 5}, 7);
        QVERIFY(RunToEnd());
        auto* memo = Find<QPlainTextEdit>("Memo2");
        memo->setFocus();
        // Typing and Backspace both have to leave the solution line untouched. The last check
        // makes sure that read-only still allows selecting with the mouse, so results can be
        // copied.
        QTest::keyClicks(memo, "typed");
        QTest::keyClick(memo, Qt::Key_Backspace);
        QCOMPARE(MemoLines(memo), (QStringList{"2+5 = 7"}));
        QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void generate1Ranges() {
        // The smallest and the largest count, each repeated 200 times below because the numbers
        // are random and a single draw would say little about the range.
        for (int n : {1, 9}) {
            Find<QSpinBox>("Nbrvarsedt")->setValue(n);
            for (int round = 0; round < 200; ++round) {
                Form->Gen1BtnClick();
                for (int i = 1; i <= 9; ++i) {
                    const int v = Find<QSpinBox>(QByteArray("V" + QByteArray::number(i) + "Edt").constData())->value();
                    if (i <= n)
                        QVERIFY(v >= 10 && v <= 99);
                    else
                        QCOMPARE(v, i);  // fields above n keep their values
                }
                const int t = Find<QSpinBox>("TargetEdt")->value();
                // The upper bound grows with the count: 90 * 1 + 9 is 99 for one value, and 90 * 9
                // + 9 is 819 for nine.
                QVERIFY2(t >= 10 && t <= 90 * n + 9, qPrintable(QString::number(t)));
            }
        }
    }

    void generate2FollowsTheGamesPool() {
        // Each number with how often one draw may contain it: 1 to 10 twice, the four large ones
        // once, 24 pieces in all. Two 25s in one draw would fail, two 7s would not.
        const std::map<int, int> pool = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2},
                                         {8, 2}, {9, 2}, {10, 2}, {25, 1}, {50, 1}, {75, 1}, {100, 1}};
        Find<QSpinBox>("V7Edt")->setValue(55);
        // Collected over all 300 rounds, since a single draw may well have no large number.
        // Without this, a generator that drew only from 1 to 10 would pass.
        bool sawLarge = false;
        for (int round = 0; round < 300; ++round) {
            Form->Gen2BtnClick();
            QCOMPARE(Find<QSpinBox>("Nbrvarsedt")->value(), 6);
            std::map<int, int> drawn;
            for (int i = 1; i <= 6; ++i) {
                auto* v = Find<QSpinBox>(QByteArray("V" + QByteArray::number(i) + "Edt").constData());
                QVERIFY(v->isVisible());
                ++drawn[v->value()];
                sawLarge = sawLarge || v->value() >= 25;
            }
            for (const auto& [value, times] : drawn) {
                // Checked before the next line because at() throws for a number that is not in the
                // pool.
                QVERIFY2(pool.count(value) == 1, qPrintable(QString::number(value)));
                QVERIFY(times <= pool.at(value));
            }
            const int t = Find<QSpinBox>("TargetEdt")->value();
            QVERIFY(t >= 100 && t <= 999);
            // Already six values: the hidden fields keep what they held.
            QCOMPARE(Find<QSpinBox>("V7Edt")->value(), 55);
        }
        QVERIFY(sawLarge);

        // From three values the button has to raise the count to six, and that change resets the
        // fields: V7 loses its 55 and holds 7 again. In the rounds above the count was already
        // six, so nothing was reset.
        Find<QSpinBox>("Nbrvarsedt")->setValue(3);
        Find<QSpinBox>("V7Edt")->setValue(55);
        Form->Gen2BtnClick();
        QCOMPARE(Find<QSpinBox>("V7Edt")->value(), 7);
        QCOMPARE(Find<QSpinBox>("V8Edt")->value(), 8);
        QCOMPARE(Find<QSpinBox>("V9Edt")->value(), 9);
        QVERIFY(!Find<QSpinBox>("V7Edt")->isVisible());
    }

    void layoutHoldsStill() {
        const auto start = Geometries();
        QCOMPARE(start.at("StopBtn"), start.at("EvalBtn"));
        // Compares every control with its place at the start. qFail records a failure without
        // returning, so one call reports all the controls that moved and the later steps still
        // run.
        auto same = [&](const char* when) {
            const auto now = Geometries();
            for (const auto& [name, rect] : start)
                if (now.at(name) != rect)
                    QTest::qFail(qPrintable(QString("%1 moved %2: %3,%4 %5x%6 -> %7,%8 %9x%10")
                                                .arg(name, when)
                                                .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                                                .arg(now.at(name).x()).arg(now.at(name).y())
                                                .arg(now.at(name).width()).arg(now.at(name).height())),
                                 __FILE__, __LINE__);
        };
        ShowLongestTexts();
        same("with the longest texts");
        Find<QLabel>("Countlbl")->setText("");
        Find<QLabel>("Timelbl")->setText("x");
        same("with short texts");
        QVERIFY(StartEndlessSearch());
        QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>("ProgressBar")->value() > 0, kWaitMs);
        same("during a search");
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        Find<QPushButton>("StopBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        same("after a stop");
        // ShowLongestTexts raised the maximum to 1000. It has to be 10 again for the caption "10
        // solutions displayed" further down.
        Find<QSpinBox>("MaxToShow")->setValue(10);
        // The game's example: two solutions, a count and a timing line.
        SetProblem({25, 50, 75, 100, 3, 6}, 952);
        QVERIFY(RunToEnd());
        QCOMPARE(Find<QLabel>("Countlbl")->text(), QString("2 solutions displayed"));
        same("after a search");
        SetProblem({1, 2, 3, 4, 5, 6}, 21);
        QVERIFY(RunToEnd());
        QCOMPARE(Find<QLabel>("Countlbl")->text(), QString("10 solutions displayed"));
        same("after ten solutions");
    }

    void textsFit() {
        ShowLongestTexts();
        QVERIFY2(Clipped().isEmpty(), qPrintable(Clipped().join('\n')));
        const QStringList wrapped = WrappedLines(Find<QPlainTextEdit>("Memo1"));
        QVERIFY2(wrapped.isEmpty(), qPrintable(wrapped.join('|')));
        // A range of 0 means that the whole help text is visible with no need to scroll.
        QCOMPARE(Find<QPlainTextEdit>("Memo1")->verticalScrollBar()->maximum(), 0);
        Form->resize(1250, 950);
        // The window system may apply a new size later, so the size is awaited before anything is
        // measured.
        QTRY_COMPARE(Form->size(), QSize(1250, 950));
        QVERIFY2(Clipped().isEmpty(), qPrintable(Clipped().join('\n')));
        QVERIFY2(Overlaps().isEmpty(), qPrintable(Overlaps().join('\n')));
    }

    void minimumSizeShowsEveryControl() {
        const auto start = Geometries();
        Form->resize(500, 400);
        // The request of 500x400 lies below the minimum and has to end at the reference size, with
        // the controls exactly where they were when the window opened.
        QTRY_COMPARE(Form->size(), QSize(TForm1::kReferenceWidth, TForm1::kReferenceHeight));
        QCOMPARE(Form->minimumSize(), QSize(TForm1::kReferenceWidth, TForm1::kReferenceHeight));
        QCOMPARE(Geometries(), start);
        QVERIFY2(Overlaps().isEmpty(), qPrintable(Overlaps().join('\n')));
        // Larger, the text areas take the room; the controls around them keep their size.
        Form->resize(1250, 950);
        QTRY_COMPARE(Form->size(), QSize(1250, 950));
        const auto large = Geometries();
        QVERIFY(large.at("Memo2").width() > start.at("Memo2").width());
        QVERIFY(large.at("Memo2").height() > start.at("Memo2").height());
        QVERIFY(large.at("Memo1").height() > start.at("Memo1").height());
        // Only the sizes are compared, because these controls may move when the text areas around
        // them grow.
        for (const char* name : {"EvalBtn", "V1Edt", "TargetEdt", "PlusBox", "MaxToShow"})
            QCOMPARE(large.at(name).size(), start.at(name).size());
        // QRect::bottom() is the last row inside the rectangle, not the one below it. In a window
        // 950 high the footer ends at row 949 and so touches the lower edge.
        QCOMPARE(large.at("StaticText1").bottom(), Form->height() - 1);
    }

    void focusFollowsTheSearch() {
        auto* eval = Find<QPushButton>("EvalBtn");
        auto* stop = Find<QPushButton>("StopBtn");
        auto* plus = Find<QCheckBox>("PlusBox");
        SetEndlessProblem();
        // Tab to Evaluate, Space, Space: the first starts, the second stops.
        Find<QSpinBox>("Nbrvarsedt")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), eval);
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        QTest::keyClick(eval, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(SearchShowsItRuns(), kWaitMs);
        // Evaluate gives way to Stop in the same place, and the focus has to move with it.
        // Otherwise the second Space would go to some other control and the search would run on.
        QCOMPARE(QApplication::focusWidget(), stop);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        QCOMPARE(QApplication::focusWidget(), eval);
        // A Space that landed on this check box would have cleared it. The same reasoning holds at
        // the end of the test, where the box is clear and has to stay so.
        QVERIFY(plus->isChecked());

        // A run to its end.
        SetProblem({2, 5}, 7);
        QTest::keyClick(eval, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, kWaitMs);
        QCOMPARE(QApplication::focusWidget(), eval);

        // The message instead of a run.
        for (const char* box : {"PlusBox", "MinusBox", "TimesBox", "DivideBox"}) Find<QCheckBox>(box)->setChecked(false);
        DialogHandler = [](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->accept();
        };
        QTest::keyClick(eval, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 3, kWaitMs);
        // Asks the window which control it remembers, as the application may have no focus widget
        // until the window is active again after the dialog. Once it is active, the application's
        // answer is checked too.
        QCOMPARE(Form->focusWidget(), eval);
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        QCOMPARE(QApplication::focusWidget(), eval);
        QVERIFY(!plus->isChecked());
    }

    void mnemonicsKeepTheCaptions() {
        const std::map<QByteArray, QString> shown = {
            {"EvalBtn", "Evaluate"}, {"Gen1Btn", "Generate 1"}, {"Gen2Btn", "Generate 2"}};
        for (const auto& [name, caption] : shown) {
            const QString text = Find<QPushButton>(name.constData())->text();
            // Works on a copy because remove() changes the string in place, and the next line
            // still has to find the ampersand.
            QCOMPARE(QString(text).remove('&'), caption);
            QVERIFY2(text.contains('&'), name.constData());
        }
        Find<QSpinBox>("Nbrvarsedt")->setFocus();
        // Through the window system, where shortcuts are looked for.
        QTest::keyClick(Form->windowHandle(), Qt::Key_1, Qt::AltModifier);
        // A mnemonic clicks after the button's pressed look.
        for (int i = 1; i <= 6; ++i) {
            auto* v = Find<QSpinBox>(QByteArray("V" + QByteArray::number(i) + "Edt").constData());
            // The fields start at 1 to 6, all below 10, so a value from 10 to 99 can only come
            // from the generator and not from the defaults.
            QTRY_VERIFY2(v->value() >= 10 && v->value() <= 99, qPrintable(QString::number(v->value())));
        }
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        SetProblem({2, 5}, 7);
        QTest::keyClick(Form->windowHandle(), Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        QCOMPARE(MemoLines(Find<QPlainTextEdit>("Memo2")), (QStringList{"2+5 = 7"}));
    }

    void longResultsScrollSideways() {
        // Nine values, every one used: the solution is wider than the results area.
        SetProblem({-999, -998, -997, -996, -995, -994, -993, -992, -991}, -8955, true);
        // With only plus left and all nine values required, their sum is the one possible result:
        // the mean is -995, and nine times that is -8955.
        for (const char* box : {"MinusBox", "TimesBox", "DivideBox"}) Find<QCheckBox>(box)->setChecked(false);
        Find<QCheckBox>("Filterbox")->setChecked(false);
        Find<QSpinBox>("MaxToShow")->setValue(1);
        QVERIFY(RunToEnd());
        auto* memo = Find<QPlainTextEdit>("Memo2");
        const QStringList lines = MemoLines(memo);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith("= -8955"));
        QVERIFY(memo->fontMetrics().horizontalAdvance(lines[0]) > memo->viewport()->width());
        QCOMPARE(WrappedLines(memo), QStringList());
        // The scroll bar's range follows the layout, which may come after the text is set, hence
        // the wait.
        QTRY_VERIFY(memo->horizontalScrollBar()->maximum() > 0);
        QTRY_VERIFY(memo->horizontalScrollBar()->isVisible());
    }

    void tabOrderRunsThroughTheValues() {
        // All nine fields must be visible, since Tab skips hidden controls. Starting in V1, nine
        // presses go through V2 to V9 and end in the target.
        Find<QSpinBox>("Nbrvarsedt")->setValue(9);
        QStringList visited;
        Find<QSpinBox>("V1Edt")->setFocus();
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // A spin box's line edit takes the focus on its behalf.
            QWidget* w = QApplication::focusWidget();
            while (w && w->objectName().isEmpty()) w = w->parentWidget();
            visited << (w ? w->objectName() : QString());
        }
        QCOMPARE(visited, (QStringList{"V2Edt", "V3Edt", "V4Edt", "V5Edt", "V6Edt", "V7Edt", "V8Edt", "V9Edt",
                                       "TargetEdt"}));
    }

    void versionAndHelpWithoutADisplay() {
        auto env = QProcessEnvironment::systemEnvironment();
        // With both display variables gone and the platform set to xcb, creating the GUI
        // application would abort the program. A normal exit with status 0 shows that the options
        // are answered before that point.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // A platform that needs a display: it must not even be started.
        env.insert("QT_QPA_PLATFORM", "xcb");
        const std::map<QString, QString> expected = {{"--version", "reckondo-plus " RECKONDO_VERSION "\n"},
                                                     {"--help", "--threads N"}};
        for (const auto& [option, text] : expected) {
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(RECKONDO_PLUS, {option});
            QVERIFY(program.waitForFinished(kWaitMs));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            const QString out = QString::fromUtf8(program.readAllStandardOutput());
            // The version has to match to the last character, newline included. The help text only
            // has to mention the threads option, so its wording can change freely.
            QVERIFY2(option == "--version" ? out == text : out.contains(text), qPrintable(out));
        }
    }

    void badArgumentsEndWithStatusTwoWithoutADisplay() {
        // The solver's rules for the same option, and no problem on the command line.
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The arguments, and the part of the message that proves the right complaint was made. "
        // 5" and "+5" are refused although a lenient number parser would take both as 5; 0 and a
        // missing number are answered with the allowed range.
        const std::map<QStringList, QString> cases = {
            {{"--threads", " 5"}, "' 5'"},
            {{"--threads", "+5"}, "'+5'"},
            {{"--threads=0"}, "1..1024"},
            {{"--threads"}, "1..1024"},
            {{"--bogus"}, "'--bogus'"},
            {{"-t", "5"}, "'-t'"},
            {{"stray"}, "'stray'"},
        };
        for (const auto& [args, mention] : cases) {
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(RECKONDO_PLUS, args);
            QVERIFY(program.waitForFinished(kWaitMs));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 2);
            const QStringList err = QString::fromUtf8(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
            // Exactly one line is expected, so a complaint from the platform plugin about the
            // missing display would fail here as well.
            QCOMPARE(err.size(), 1);
            QVERIFY2(err[0].startsWith("reckondo-plus: ") && err[0].contains(mention), qPrintable(err[0]));
        }
    }

    void footerFallsBackToItsOwnBrowser() {
        // The offscreen platform opens nothing: the page shows in the program's own window.
        QVERIFY(!Form->findChild<QTextBrowser*>("HelpBrowser"));
        Form->StaticText1Click();
        auto* browser = Form->findChild<QTextBrowser*>("HelpBrowser");
        QVERIFY(browser);
        QTRY_VERIFY(browser->isVisible());
        QVERIFY(browser->isWindow());
        QVERIFY(browser->isReadOnly());
        QCOMPARE(browser->source(), QUrl(TForm1::FooterUrl()));
        QVERIFY(browser->toPlainText().contains("Reckondo Plus!"));
        // A second click brings the same window back.
        browser->close();
        Form->StaticText1Click();
        // The browser is made at the first click and kept. Closing it only hides it, so the
        // pointer stays valid, and the second click must show the same object and not add another.
        QCOMPARE(Form->findChildren<QTextBrowser*>().size(), 1);
        QVERIFY(browser->isVisible());
    }


    void staleResultsSaySo() {
        auto* status = Find<QLabel>("Statuslbl");
        auto* memo = Find<QPlainTextEdit>("Memo2");
        // The normal colours are taken before the first run, so that greyed text can be measured
        // against them and a fresh run can be shown to restore them.
        const QColor normal = memo->palette().color(QPalette::Text);
        const QColor labelNormal = Find<QLabel>("Countlbl")->palette().color(QPalette::WindowText);
        // Each change of the problem leaves the results behind; Evaluate takes them back.
        const std::vector<std::pair<const char*, std::function<void()>>> changes = {
            {"a value", [&] { Find<QSpinBox>("V1Edt")->setValue(3); }},
            {"the target", [&] { Find<QSpinBox>("TargetEdt")->setValue(8); }},
            {"the number of values", [&] { Find<QSpinBox>("Nbrvarsedt")->setValue(3); }},
            {"an operator", [&] { Find<QCheckBox>("TimesBox")->setChecked(false); }},
            {"Use all input values", [&] { Find<QCheckBox>("UseAllBox")->setChecked(true); }},
            {"Generate 1", [&] { Find<QPushButton>("Gen1Btn")->click(); }},
        };
        for (const auto& [what, change] : changes) {
            // Undoes the change of the previous round: the count, values and target are entered
            // anew and "Use all" is cleared. SetProblem does not touch the operators, so they are
            // switched on again separately.
            SetProblem({2, 5}, 7);
            for (const char* box : {"PlusBox", "MinusBox", "TimesBox", "DivideBox"}) Find<QCheckBox>(box)->setChecked(true);
            QVERIFY(RunToEnd());
            QVERIFY2(!Form->ResultsAreStale(), what);
            QVERIFY2(!status->isVisible(), what);
            QCOMPARE(memo->palette().color(QPalette::Text), normal);
            change();
            QVERIFY2(Form->ResultsAreStale(), what);
            QVERIFY2(status->isVisible(), what);
            // The label has to name the problem that the shown lines answer, not the one now in
            // the fields.
            QVERIFY2(status->text().startsWith("Results of 2 5 \u2192 7"), qPrintable(status->text()));
            // The lines stay, greyed with their captions.
            QCOMPARE(MemoLines(memo), (QStringList{"2+5 = 7"}));
            // Greyed: nearer the background than the text was.
            const auto nearer = [](const QColor& was, const QColor& now, const QColor& under) {
                const auto d = [](const QColor& a, const QColor& b) {
                    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                };
                // The colour distance to the background must shrink to two thirds or less. Black
                // on white has a distance of 765, so the greyed text may have 510 at most: a grey
                // of 85 in each channel just passes, and anything darker fails.
                return d(now, under) * 3 <= d(was, under) * 2;
            };
            QVERIFY2(nearer(normal, memo->palette().color(QPalette::Text), memo->palette().color(QPalette::Base)), what);
            QVERIFY2(nearer(labelNormal, Find<QLabel>("Countlbl")->palette().color(QPalette::WindowText),
                            Find<QLabel>("Countlbl")->palette().color(QPalette::Window)),
                     what);
            QCOMPARE(Find<QLabel>("Countlbl")->text(), QString("1 solutions displayed"));
        }
        // Back to the problem they answer: no longer stale.
        SetProblem({2, 5}, 7);
        QVERIFY(RunToEnd());
        // Staleness depends on comparing the problems, not on whether a field was touched: 5 to 6
        // makes the results stale, and 6 back to 5 makes them current again without a new run.
        Find<QSpinBox>("V2Edt")->setValue(6);
        QVERIFY(Form->ResultsAreStale());
        Find<QSpinBox>("V2Edt")->setValue(5);
        QVERIFY(!Form->ResultsAreStale());
        QVERIFY(!status->isVisible());
    }

    void aLongSearchShowsThatItLives() {
        auto* bar = Find<QProgressBar>("ProgressBar");
        auto* stop = Find<QPushButton>("StopBtn");
        auto* status = Find<QLabel>("Statuslbl");
        QVERIFY(StartEndlessSearch());
        // Share of the run to a tenth of a percent, the size, and the time since Evaluate.
        static const QRegularExpression live(R"(^\d+(\.\d\d?)?%  ·  size 9 of 9  ·  \d+:\d\d$)");
        // A matching text is "0.4%  ·  size 9 of 9  ·  0:07". The size is 9 from the start because
        // the endless problem requires all nine values.
        QTRY_VERIFY_WITH_TIMEOUT(live.match(bar->text()).hasMatch(), kWaitMs);
        // Waits until the clock has moved on from its first reading, which shows that the text is
        // renewed while the search runs.
        QTRY_VERIFY_WITH_TIMEOUT(!bar->text().endsWith("0:00"), kWaitMs);
        QVERIFY2(live.match(bar->text()).hasMatch(), qPrintable(bar->text()));
        QVERIFY(!status->isVisible());
        // The busy pointer, and a plain arrow over Stop.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // The Enter and Leave events are sent by hand, so the result does not depend on where the
        // real pointer is during the test.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(stop, &enter);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(stop, &leave);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // Stopped: the window says so, and where.
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        stop->click();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        QCOMPARE(MemoLines(Find<QPlainTextEdit>("Memo2")).first(), QString("Closest:"));
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QString("Stopped in size 9 of 9: the search did not finish"));
        // A run that the maximum ends, or that ends by itself, says nothing of the kind.
        Form->SetValueChoice(TValueChoice::Auto);
        SetProblem({1, 2, 3, 4, 5, 6}, 21);
        Find<QSpinBox>("MaxToShow")->setValue(1);
        QVERIFY(RunToEnd());
        QCOMPARE(status->text(), QString());
        QVERIFY(!status->isVisible());
    }

    void keysDoWhatTheySay() {
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        // Enter on a focused button presses it, not Evaluate.
        auto* gen1 = Find<QPushButton>("Gen1Btn");
        // V1 holds 2 here, so a value of 10 or more afterwards shows that Enter pressed Generate
        // 1.
        SetProblem({2, 5}, 0);
        gen1->setFocus();
        QTest::keyClick(gen1, Qt::Key_Return);
        QVERIFY(!Form->IsSearching());
        QVERIFY(Find<QSpinBox>("V1Edt")->value() >= 10);
        auto* targets = Find<QPushButton>("TargetsBtn");
        targets->setFocus();
        QTest::keyClick(targets, Qt::Key_Return);
        QVERIFY(!Form->IsSearching());
        QVERIFY(Form->Targets() && Form->Targets()->isVisible());
        // The targets window has taken over as the active one. The main window must be active
        // again before the following key presses can reach its fields.
        Form->Targets()->close();
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        // Enter in a field evaluates.
        SetProblem({2, 5}, 7);
        Find<QSpinBox>("V1Edt")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        QCOMPARE(MemoLines(Find<QPlainTextEdit>("Memo2")), (QStringList{"2+5 = 7"}));

        // The footer: one Tab stop, with a visible mark, and Enter opens it.
        auto* footer = Find<QLabel>("StaticText1");
        Find<QPlainTextEdit>("Memo2")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), footer);
        // The box frame is the visible mark of the focus, and the end of this block checks that it
        // goes away when Tab moves on.
        QCOMPARE(footer->frameShape(), QFrame::Box);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        QTest::keyClick(footer, Qt::Key_Return);
        // Unset before the result is compared: a failing check leaves the function at once, and
        // the handler would otherwise stay registered for a catcher that no longer exists.
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.Opened, QList<QUrl>{QUrl(TForm1::FooterUrl())});
        // Still the one run from before: Enter on the footer opened the page and did not start an
        // evaluation as well.
        QCOMPARE(done.count(), 1);
        QTest::keyClick(footer, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != footer);
        QCOMPARE(footer->frameShape(), QFrame::NoFrame);

        // Alt shortcuts for the check boxes and the maximum.
        const std::map<Qt::Key, const char*> boxes = {
            {Qt::Key_U, "UseAllBox"}, {Qt::Key_F, "Filterbox"}, {Qt::Key_S, "SolvableBox"}};
        for (const auto& [key, name] : boxes) {
            auto* box = Find<QCheckBox>(name);
            // Only a change of state is asked for, because the boxes do not all start in the same
            // one.
            const bool was = box->isChecked();
            QTest::keyClick(Form->windowHandle(), key, Qt::AltModifier);
            QTRY_VERIFY2(box->isChecked() != was, name);
        }
        QTest::keyClick(Form->windowHandle(), Qt::Key_M, Qt::AltModifier);
        // The shortcut belongs to a label. In Qt a label's mnemonic moves the focus to the control
        // set as its buddy, so this also checks that link.
        QTRY_VERIFY(Find<QSpinBox>("MaxToShow")->hasFocus());
        QCOMPARE(QString(Find<QLabel>("Label2")->text()).remove('&'), QString("Max solutions to show"));
        QCOMPARE(QString(Find<QCheckBox>("UseAllBox")->text()).remove('&'), QString("Use all input values"));
        QCOMPARE(QString(Find<QCheckBox>("Filterbox")->text()).remove('&'), QString("Filter solutions"));
    }

    void fitsTheScreen() {
        // Whatever the screen and the scale: never larger than the screen, wholly on it.
        const QRect avail = Form->screen()->availableGeometry();
        QVERIFY(Form->minimumWidth() <= avail.width());
        QVERIFY(Form->minimumHeight() <= avail.height());
        // The frame geometry includes the title bar and borders, so these must be on the screen
        // too, not only the window's contents.
        QVERIFY2(avail.contains(Form->frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4").arg(Form->frameGeometry().x()).arg(Form->frameGeometry().y())
                                .arg(Form->frameGeometry().width()).arg(Form->frameGeometry().height())));
        // The controls keep the reference layout; a smaller window scrolls to them.
        auto* content = Find<QWidget>("Content");
        QVERIFY(content->width() >= TForm1::kReferenceWidth);
        QVERIFY(content->height() >= TForm1::kReferenceHeight);
        auto* scroller = Find<QScrollArea>("Scroller");
        // The scroll bars are needed only on a screen too small for the reference size, so on a
        // larger one these two checks are skipped.
        if (Form->width() < TForm1::kReferenceWidth) QVERIFY(scroller->horizontalScrollBar()->maximum() > 0);
        if (Form->height() < TForm1::kReferenceHeight) QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
        // The help window and the targets view open centred on the window, on the screen.
        Form->StaticText1Click();
        auto* browser = Form->findChild<QTextBrowser*>("HelpBrowser");
        QVERIFY(browser);
        QTRY_VERIFY(browser->isVisible());
        Find<QPushButton>("TargetsBtn")->click();
        QTRY_VERIFY(Form->Targets()->isVisible());
        // Both pointers are cast to QWidget* because the list in the loop needs a single element
        // type.
        for (QWidget* w : {static_cast<QWidget*>(browser), static_cast<QWidget*>(Form->Targets())}) {
            const QRect frame = w->frameGeometry();
            QVERIFY2(avail.contains(frame), qPrintable(w->objectName()));
            // Centred on the window unless the screen's edge is in the way
            // (to within a frame, which is not known before a window shows).
            const QPoint off = frame.center() - Form->frameGeometry().center();
            // A window pushed back from the screen's edge cannot stay centred, so touching an edge
            // on any side excuses it from the check below.
            const bool atEdge = frame.left() == avail.left() || frame.top() == avail.top() ||
                                frame.right() == avail.right() || frame.bottom() == avail.bottom();
            QVERIFY2(atEdge || (std::abs(off.x()) <= 8 && std::abs(off.y()) <= 24),
                     qPrintable(QString("%1 off by %2,%3").arg(w->objectName()).arg(off.x()).arg(off.y())));
        }
    }

    void textsFitWithEachFace() {
        for (const QString& face : {QString("Liberation Sans"), QString("DejaVu Sans")}) {
            // Replaces the window made by init; the old one is destroyed once the new one exists.
            // No keys are sent here, so it is enough that the window is exposed.
            Form = std::make_unique<TForm1>(nullptr, QStringList{face});
            Form->show();
            QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
            // The face really is the one asked for: the fit would say nothing otherwise.
            QCOMPARE(QFontInfo(Find<QPushButton>("EvalBtn")->font()).family(), face);
            ShowLongestTexts();
            QVERIFY2(Clipped().isEmpty(), qPrintable(face + ": " + Clipped().join('\n')));
            QVERIFY2(Overlaps().isEmpty(), qPrintable(face + ": " + Overlaps().join('\n')));
            const QStringList wrapped = WrappedLines(Find<QPlainTextEdit>("Memo1"));
            QVERIFY2(wrapped.isEmpty(), qPrintable(face + ": " + wrapped.join('|')));
            QCOMPARE(Find<QPlainTextEdit>("Memo1")->verticalScrollBar()->maximum(), 0);
        }
    }

    void darkPalettesAndScreenReaders() {
        // The footer takes the palette's link colour.
        QPalette dark = Form->palette();
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::Button, QColor(40, 40, 40));
        // The footer's colour is part of its text: QColor(0x80, 0xc0, 0xff) has to appear there as
        // "#80c0ff". As the palette changes after the window was built, the text must be made
        // again at that moment.
        dark.setColor(QPalette::Link, QColor(0x80, 0xc0, 0xff));
        Form->setPalette(dark);
        QVERIFY2(Find<QLabel>("StaticText1")->text().contains("#80c0ff"), qPrintable(Find<QLabel>("StaticText1")->text()));
        // "of N in all" gives the number to a screen reader, and says when it is still counting.
        auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
        SetProblem({25, 50, 75, 100, 3, 6}, 952);
        QVERIFY(RunToEnd());
        QCOMPARE(name(Find<QLabel>("AllCountlbl")), QString("Solutions in all: of 2 in all"));
        SetProblem({1, 2, 3, 4, 5, 6, 7, 8, 9}, 100);
        // A maximum of 1 ends the run after its first solution, while the count of all solutions
        // goes on. That is how a finished run and an unfinished count can be seen together.
        Find<QSpinBox>("MaxToShow")->setValue(1);
        QVERIFY(RunToEnd());
        QVERIFY(Form->IsCountingAll());
        QCOMPARE(Find<QLabel>("AllCountlbl")->text(), QString("counting\u2026"));
        QCOMPARE(name(Find<QLabel>("AllCountlbl")), QString("Solutions in all: counting\u2026"));
        // Stale results are named as such.
        Find<QSpinBox>("V1Edt")->setValue(2);
        QVERIFY(Find<QPlainTextEdit>("Memo2")->accessibleDescription().startsWith("Results of the previous problem"));
    }

    void footerOpensTheHelpPage() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        auto* footer = Find<QLabel>("StaticText1");
        // The label's text is HTML, so the address is escaped before it is looked for; an
        // ampersand in it would stand there as "&amp;".
        QVERIFY(footer->text().contains(TForm1::FooterUrl().toHtmlEscaped()));
        QVERIFY(QFileInfo(QUrl(TForm1::FooterUrl()).toLocalFile()).isFile());
        Form->StaticText1Click();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.Opened, QList<QUrl>{QUrl(TForm1::FooterUrl())});
    }
};

// Creates the application object and runs the test class. The include after it is needed because
// the classes with Q_OBJECT are defined in a .cpp, so the code moc makes for them has to be
// compiled in here.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
