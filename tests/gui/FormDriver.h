#pragma once
// What the window's tests do to the form as a user would: find a control by
// its form name, enter a problem, press "Evaluate" and wait for the run's end.

#include <QByteArray>
#include <QCheckBox>
#include <QList>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "U_ReckondoPlus.h"

// Long enough for a sanitizer build on a busy machine; a passing test never waits it out.
constexpr int kWaitMs = 180000;

template <typename T>
T* FindControl(TForm1& form, const char* name) {
    T* w = form.findChild<T*>(name);
    if (!w) qFatal("no control named %s", name);
    return w;
}

inline void EnterProblem(TForm1& form, const QList<int>& values, int target, bool useAll = false) {
    FindControl<QSpinBox>(form, "Nbrvarsedt")->setValue(static_cast<int>(values.size()));
    for (int i = 0; i < values.size(); ++i)
        FindControl<QSpinBox>(form, QByteArray("V" + QByteArray::number(i + 1) + "Edt").constData())
            ->setValue(values[i]);
    FindControl<QSpinBox>(form, "TargetEdt")->setValue(target);
    FindControl<QCheckBox>(form, "UseAllBox")->setChecked(useAll);
}

// The spy's count, not QSignalSpy::wait(): a run that ends before the wait starts still counts.
inline bool EvaluateToEnd(TForm1& form) {
    QSignalSpy done(&form, &TForm1::SearchFinished);
    QTest::mouseClick(FindControl<QPushButton>(form, "EvalBtn"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return done.count() > 0; }, kWaitMs);
}
