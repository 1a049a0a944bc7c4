// The page's engine: the calls its worker makes, each of which reports back to
// the page through rk_post as it goes. One call at a time; the page stops a
// call by ending the worker, so no call needs a stop flag of its own.

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/BothSides.h"
#include "draw/QuietSearch.h"
#include "draw/Solvable.h"
#include "draw/TargetTable.h"
#include "run/SearchRun.h"
#include "search/Stop.h"

namespace {

// One message to the page: a kind, a text and up to six numbers. The worker's
// own script batches the small ones.
EM_JS(void, rk_post, (const char* kind, const char* text, double a, double b, double c, double d, double e, double f), {
    rkPost(UTF8ToString(kind), UTF8ToString(text), [ a, b, c, d, e, f ]);
});

void Post(const char* kind, const std::string& text = std::string(), double a = 0, double b = 0, double c = 0,
          double d = 0, double e = 0, double f = 0) {
    rk_post(kind, text.c_str(), a, b, c, d, e, f);
}

// Progress no more often than this, in milliseconds: a message costs the walk time.
constexpr double kProgressEvery = 50;

// The window of a run, played by the page: every change of the results area is
// passed on as it happens.
class TPageWindow final : public TSearchWindow {
public:
    TPageWindow(const TDraw& draw, int32_t maxToShow) : Draw(draw), Max(maxToShow) {}

    void MemoClear() override {
        Lines = 0;
        Post("clear");
    }
    void MemoAppend(const std::string& line) override {
        ++Lines;
        Post("append", line);
    }
    void MemoSetLine(int index, const std::string& line) override { Post("set", line, index); }
    int MemoCount() override { return Lines; }
    void SetCountCaption(const std::string& text) override {
        Count = text;
        // Set before the count line itself is appended: the memo holds the solutions.
        if (!text.empty()) Shown = Lines;
        Post("count", text);
    }
    void SetTimeCaption(const std::string& text) override { Post("time", text); }
    void ShowMessage(const std::string& text) override {
        Message = true;
        Post("message", text);
    }
    void Pause(const TProgress& p) override {
        const double now = emscripten_get_now();
        if (now - LastProgress < kProgressEvery) return;
        LastProgress = now;
        Post("progress", std::string(), p.Size, p.FirstSize, p.LastSize, static_cast<double>(p.GroupsDone),
             static_cast<double>(p.GroupsInSize));
    }
    TProblem ReadProblem() override { return Draw.Problem; }
    bool UseAll() override { return Draw.UseAll; }
    bool Filter() override { return Draw.Filter; }
    int32_t MaxToShow() override { return Max; }

    std::string Count;
    int32_t Shown = 0;  // solution lines, once a count caption says there are some
    bool Message = false;

private:
    const TDraw& Draw;
    int32_t Max;
    int Lines = 0;
    double LastProgress = -1e9;
};

TDraw DrawOf(int32_t n, const int32_t* values, int32_t ops, int32_t useAll, int32_t filter) {
    TDraw d;
    d.Problem.Nbrvars = n;
    for (int32_t i = 1; i <= n; ++i) d.Problem.Values[static_cast<size_t>(i)] = values[i - 1];
    d.Problem.Plus = (ops & 1) != 0;
    d.Problem.Minus = (ops & 2) != 0;
    d.Problem.Times = (ops & 4) != 0;
    d.Problem.Divide = (ops & 8) != 0;
    d.UseAll = useAll != 0;
    d.Filter = filter != 0;
    return d;
}

void PostSide(const char* kind, const TSideValue& side) {
    if (!side.Line.empty()) Post(kind, side.Line, side.Value);
}

void PostCell(size_t i, const TTargetCell& c) {
    Post("cell", std::string(), static_cast<double>(i), static_cast<int>(c.Reach), static_cast<double>(c.Count),
         c.Below.State == TReachState::Found ? static_cast<double>(c.Below.Value) : 1e9,
         c.Above.State == TReachState::Found ? static_cast<double>(c.Above.Value) : 1e9);
}

// The page's calls never stop on their own account.
const TStop kNeverStop{false};

}  // namespace

extern "C" {

// values: n entries; ops: bits 1 +, 2 -, 4 *, 8 /. The run's lines, count and
// timing, then what the page shows beyond them: "of N in all" after exact
// solutions, and the nearest values below and above when nothing is exact.
// walkAlone: the walk without the value reasoning ahead of it.
EMSCRIPTEN_KEEPALIVE void rk_search(int32_t target, int32_t n, const int32_t* values, int32_t ops, int32_t useAll,
                                    int32_t filter, int32_t maxToShow, int32_t walkAlone) {
    TDraw draw = DrawOf(n, values, ops, useAll, filter);
    draw.Problem.Target = target;
    TSearchRun run;
    run.Engine = TEngine::Fast;
    run.Fast.Threads = 1;
    if (walkAlone != 0) run.Fast.Values = TValueChoice::Off;
    TPageWindow window(draw, maxToShow);
    run.Execute(window);
    Post("done", std::string(), run.Summary().ShownCount);
    if (window.Message) return;
    if (!window.Count.empty()) {
        // Nothing stopped the run: it showed every solution there is.
        if (run.Summary().ShownCount <= maxToShow) {
            Post("inall", std::string(), window.Shown);
            return;
        }
        Post("counting");
        const TSolutionCount c = CountSolutionsInAll(draw, target, 1, kNeverStop);
        if (c.Complete) Post("inall", std::string(), static_cast<double>(c.Count));
        return;
    }
    const TBothSides sides = NearestFromBothSides(draw, target, 1, kNeverStop);
    PostSide("below", sides.Below);
    PostSide("above", sides.Above);
}

// The index of the first of `count` targets that the draw reaches, -1 when none does.
EMSCRIPTEN_KEEPALIVE int32_t rk_first_solvable(int32_t n, const int32_t* values, int32_t ops, int32_t useAll,
                                               const int32_t* targets, int32_t count) {
    const TDraw draw = DrawOf(n, values, ops, useAll, 1);
    return FirstSolvable(draw, std::vector<int32_t>(targets, targets + count), 1, kNeverStop);
}

// The targets map of from..to: every cell once reachability is known, then each
// cell again as it is counted.
EMSCRIPTEN_KEEPALIVE void rk_targets(int32_t n, const int32_t* values, int32_t ops, int32_t useAll, int32_t filter,
                                     int32_t from, int32_t to) {
    const TDraw draw = DrawOf(n, values, ops, useAll, filter);
    TTargetTable table;
    table.Start(draw, from, to);
    const std::vector<TTargetCell>& cells = table.Cells();
    for (size_t i = 0; i < cells.size(); ++i) PostCell(i, cells[i]);
    Post("reachknown");
    table.FillReach(1, kNeverStop, PostCell);
    table.FillCounts(1, kNeverStop, PostCell);
}

}  // extern "C"
