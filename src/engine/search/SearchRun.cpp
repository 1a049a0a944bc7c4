/*
 * Runs one search from the emptied memo to the timing line. Execute copies the problem into the
 * run's fields, then for each size rebuilds the shape, arrangement and operator tables and hands
 * them to a scan. ScanSizeLiteral pairs shapes with operator rows, and ScanShape tries one such
 * pair on the arrangement rows and writes to the memo. BestDiff, ShownCount, Signatures and Tag
 * carry over from size to size, so a later size must beat or match what earlier ones found, and a
 * set Tag ends the loops.
 */
#include "SearchRun.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

#include "Evaluator.h"

namespace {

// Skips UTF-8 continuation bytes (10xxxxxx), so a separator of several bytes counts as one
// character when columns are padded.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string PadLeft(const std::string& s, size_t width) {
    const size_t n = CodePoints(s);
    return n >= width ? s : std::string(width - n, ' ') + s;
}

// Digits are cut in threes after a shorter lead: 1234567 has 7 digits, so the lead is 1 and the
// result "1,234,567".
std::string GroupThousands(int64_t v, const std::string& sep) {
    const bool negative = v < 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart.
    std::string digits = std::to_string(negative ? -static_cast<unsigned long long>(v)
                                                 : static_cast<unsigned long long>(v));
    std::string out;
    const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (size_t i = lead; i < digits.size(); i += 3) {
        out += sep;
        out.append(digits, i, 3);
    }
    return negative ? "-" + out : out;
}

}  // namespace

// The library returns 0 when it cannot tell the number of cores; one thread is used then.
int32_t DefaultThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int32_t>(cores);
}

std::string FormatTimeLine(double seconds, int64_t exprCount, const TNumberFormat& fmt) {
    // Built by hand so that the C library's locale cannot change the decimal point.
    const long long tenths = std::llround(seconds * 10.0);
    // 12.34 seconds gives 123 tenths, split into "12" and "3".
    const std::string secs = std::to_string(tenths / 10) + fmt.DecimalSep + std::to_string(tenths % 10);
    return PadLeft(secs, 6) + " seconds,  " + PadLeft(GroupThousands(exprCount, fmt.ThousandsSep), 9) +
           " expressions";
}

// Operator rows and Ops numbers are 1-based, so g starts at 1 and 1 is taken off the entry; the
// positions string is read from 0.
std::string TSearchRun::FillPlaces(const TExprShape& shape, const TRow& opRow, size_t row) const {
    std::string work = shape.Pattern;
    const std::string& positions = PermStrs[row];
    size_t g = 1, j = 0;
    for (char& c : work) {
        if (c == '@')
            c = Ops[opRow[g++] - 1];
        else if (c == '#')
            c = positions[j++];
    }
    return work;
}

std::string TSearchRun::PositionsToValues(const std::string& work) const {
    // From the last character to the first, so inserted text is never read again.
    std::string out = work;
    for (size_t i = out.size(); i-- > 0;) {
        const char c = out[i];
        // Each position is a single digit, which limits a problem to nine numbers. With 25 as the
        // first number, "1" becomes "25", whose "2" must not be taken for a position.
        if (c >= '1' && c <= '9') out.replace(i, 1, std::to_string(Values[c - '0']));
    }
    return out;
}

void TSearchRun::ScanShape(TSearchWindow& w, const TExprShape& shape, const TRow& opRow) {
    const bool useAll = w.UseAll();  // cannot change within one scan
    // Entries start at 1 and a 0 ends them. Each one is the index in Postfix of two neighbouring
    // operands followed by their operator: "#@#" has the program 1, 2, -1 and the check 1.
    const int32_t* checks = &shape.PairChecks[1];
    const size_t rows = Perms.size();
    for (size_t r = 1; r < rows; ++r) {
        const TRow& row = Perms[r];
        // 1. Pair checks.
        bool skip = false;
        for (const int32_t* pc = checks; *pc != 0; ++pc) {
            const int32_t p = *pc;
            const int32_t a = row[shape.Postfix[p]];
            const int32_t b = row[shape.Postfix[p + 1]];
            const char o = Ops[opRow[-shape.Postfix[p + 2]] - 1];
            if (!PassesPairCheck(o, a, b)) {
                skip = true;
                break;
            }
        }
        // Candidates dropped by a pair check are not counted; those that EvalShape rejects are.
        if (skip) continue;
        // 2-3.
        ++ExprCount;
        const TVerdict verdict = EvalShape(shape, opRow, row, Ops, useAll);
        if (!verdict.Accepted) continue;
        // 4.
        const int64_t v = verdict.Value;
        const int64_t d = std::llabs(v - Target);
        // A tie with the closest value so far is dropped, so the first one found stays shown,
        // while exact ones keep passing.
        if (!(d < BestDiff || d == 0)) continue;
        // 5.
        if (d == 0 && BestDiff > 0) w.MemoClear();
        BestDiff = static_cast<int32_t>(d);
        // 6.
        const std::string work = FillPlaces(shape, opRow, r);
        // 7.
        if (BestDiff == 0 && w.Filter() && !IsNewSignature(work, Signatures)) continue;
        // 8.
        const std::string text = PositionsToValues(work);
        // 9.
        if (BestDiff > 0) {
            w.MemoSetLine(0, "Closest:");
            w.MemoSetLine(1, "   " + text + " = " + std::to_string(v));
            continue;
        }
        // 10.
        ++ShownCount;
        // With a maximum of 10, the eleventh solution sets Tag and is not written.
        if (w.MaxToShow() < ShownCount) {
            RequestStop();
            return;
        }
        w.MemoAppend(text + " = " + std::to_string(v));
    }
}

// Tag is tested after Pause, so a stop delivered there takes effect before the next group. Without
// operator rows each shape is scanned once with a row of zeros, and Pause is not called.
void TSearchRun::ScanSizeLiteral(TSearchWindow& w, int32_t k, int32_t first) {
    const TRow zeros{};
    TProgress progress{k, first, Nbrvars, 0, static_cast<int64_t>(Shapes.size()) * OpSeqCount};
    for (const TExprShape& shape : Shapes) {
        if (OpSeqCount > 0) {
            for (int32_t s = 1; s <= OpSeqCount; ++s) {
                ScanShape(w, shape, OpSeqs[s]);
                ++progress.GroupsDone;
                w.Pause(progress);
                if (Tag.load() != 0) break;
            }
        } else {
            ScanShape(w, shape, zeros);
        }
        if (Tag.load() != 0) break;
    }
}

void TSearchRun::Execute(TSearchWindow& w) {
    // 1-3.
    w.MemoClear();
    w.MemoAppend("");
    w.MemoAppend("");
    Signatures.clear();
    const auto start = std::chrono::steady_clock::now();
    // 4-7.
    const TProblem problem = w.ReadProblem();
    Target = problem.Target;
    Nbrvars = problem.Nbrvars;
    Values.assign(static_cast<size_t>(Nbrvars) + 1, 0);
    w.SetBusyCursor(true);
    for (int32_t i = 1; i <= Nbrvars; ++i) Values[i] = problem.Values[i];
    Ops.clear();
    if (problem.Plus) Ops += '+';
    if (problem.Minus) Ops += '-';
    if (problem.Times) Ops += '*';
    if (problem.Divide) Ops += '/';
    // 8.
    if (Ops.empty()) {
        w.ShowMessage("No operations selected");
        w.SetBusyCursor(false);
        return;
    }
    // 9-10.
    NbrOps = static_cast<int32_t>(Ops.size());
    BestDiff = kNoCandidateYet;
    ShownCount = 0;
    // Cleared before the stop control appears, or a request left from the previous run would end
    // this one after its first group.
    Tag.store(0);
    SizeExprCounts.fill(0);
    w.SetCountCaption("");
    w.SetTimeCaption("");
    w.ShowStop(true);

    try {
        // 11-12.
        const bool useAll = w.UseAll();
        // With six numbers, sizes 1 to 6 are scanned, or only 6 when all must be used.
        const int32_t first = useAll ? Nbrvars : 1;
        TValueScan byValues;
        if (Engine == TEngine::Fast) byValues.Start(*this, useAll, FastValues);
        for (int32_t k = first; k <= Nbrvars; ++k) {
            MakeShapes(k, Shapes);
            MakePerms(k, Nbrvars, Values, Perms, PermStrs);
            MakeOpSeqs(k, NbrOps, OpSeqs, OpSeqCount);
            ExprCount = 0;
            if (Engine == TEngine::Literal)
                ScanSizeLiteral(w, k, first);
            else if (!byValues.ScanSize(*this, w, k, first))
                ScanSizeFast(w, k, first);
            SizeExprCounts[k] = ExprCount;
            if (Tag.load() != 0) break;
        }
    } catch (const std::bad_alloc&) {
        // The front end reports it; the run writes no count or timing text.
        Pool.reset();
        w.SetBusyCursor(false);
        w.ShowStop(false);
        throw;
    }

    Pool.reset();
    // 13.
    if (BestDiff == 0) {
        // Read before the caption is appended, so that line is not counted as a solution.
        const int c = w.MemoCount();
        const std::string caption = std::to_string(c) + " solutions displayed";
        w.SetCountCaption(caption);
        if (c > 5) w.MemoAppend(caption);
    }
    // 14-15.
    w.SetBusyCursor(false);
    w.ShowStop(false);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // ExprCount restarts at each size, so the count shown is that of the last size scanned.
    w.SetTimeCaption(FormatTimeLine(elapsed, ExprCount, w.NumberFormat()));
}
