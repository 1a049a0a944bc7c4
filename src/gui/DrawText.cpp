/*
 * Puts a draw into one line of text and compares two draws. Both functions read the values from
 * index 1 to Nbrvars and take the target into account on request. The text mentions operators,
 * value use and filtering where they differ from the usual: four operators, values optional,
 * filter on.
 */
#include "DrawText.h"

#include <QStringList>

QString DrawText(const TDraw& draw, bool withTarget) {
    const TProblem& p = draw.Problem;
    QStringList values;
    for (int i = 1; i <= p.Nbrvars; ++i) values << QString::number(p.Values[static_cast<size_t>(i)]);
    QString text = values.join(' ');
    if (withTarget) text += QString(" \u2192 %1").arg(p.Target);
    QStringList ops;
    if (p.Plus) ops << "+";
    if (p.Minus) ops << "\u2212";
    if (p.Times) ops << "\u00D7";
    if (p.Divide) ops << "\u00F7";
    // With four operators nothing is added; with plus and times alone the text ends in ", + ×".
    if (ops.isEmpty()) text += ", no operators";
    else if (ops.size() < 4) text += ", " + ops.join(' ');
    if (draw.UseAll) text += ", all values used";
    if (!draw.Filter) text += ", unfiltered";
    return text;
}

bool SameDraw(const TDraw& a, const TDraw& b, bool withTarget) {
    const TProblem &p = a.Problem, &q = b.Problem;
    if (p.Nbrvars != q.Nbrvars || p.Plus != q.Plus || p.Minus != q.Minus || p.Times != q.Times ||
        p.Divide != q.Divide || a.UseAll != b.UseAll || a.Filter != b.Filter)
        return false;
    if (withTarget && p.Target != q.Target) return false;
    // Values are compared by position, so 3 6 and 6 3 differ. The counts are known to be equal
    // here.
    for (int i = 1; i <= p.Nbrvars; ++i)
        if (p.Values[static_cast<size_t>(i)] != q.Values[static_cast<size_t>(i)]) return false;
    return true;
}
