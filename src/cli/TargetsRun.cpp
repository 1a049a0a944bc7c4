#include "TargetsRun.h"

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ExitStatus.h"
#include "Interrupt.h"
#include "ProblemRun.h"
#include "ProgressLine.h"
#include "draw/TargetTable.h"

namespace {

std::string SideText(const TNearest& n) { return n.State == TReachState::Found ? std::to_string(n.Value) : ""; }

nlohmann::ordered_json SideJson(const TNearest& n) {
    return n.State == TReachState::Found ? nlohmann::ordered_json(n.Value) : nlohmann::ordered_json(nullptr);
}

// A cell is written once its count is in, or, without counts, once its reach is known.
bool Ready(const TTargetCell& cell, bool counts) {
    return counts ? cell.Count >= 0 : cell.Reach != TReachState::Unknown;
}

std::string RowText(const TTargetCell& cell) {
    std::string row = std::to_string(cell.Target);
    row += '\t';
    if (cell.Count >= 0) row += std::to_string(cell.Count);
    row += '\t';
    if (cell.Reach == TReachState::None) row += SideText(cell.Below);
    row += '\t';
    if (cell.Reach == TReachState::None) row += SideText(cell.Above);
    row += '\n';
    return row;
}

}  // namespace

int RunTargets(const TSolveOptions& opts, int32_t threads, TOutput& out) {
    const TDraw draw = DrawOf(opts);
    if (OpsOf(draw.Problem).empty()) {
        WriteErrorLine("No operations selected");
        return 1;
    }
    // Ctrl-C stops the table at any stage; so does nobody left to read its lines.
    const TStop& stop = SolverStop();
    TReachBudget budget;
    budget.Stop = &stop;
    TTargetTable table;
    const bool counts = !opts.NoCount;

    // Rows in target order, each written as soon as it and all before it are in.
    std::vector<TTargetCell> cells(opts.TargetsFrom <= opts.TargetsTo ? opts.TargetsTo - opts.TargetsFrom + 1 : 0);
    for (size_t i = 0; i < cells.size(); ++i) cells[i].Target = opts.TargetsFrom + static_cast<int32_t>(i);
    std::mutex lock;
    size_t written = 0;
    // On a terminal, the share of the table done; the cells so far, or where
    // all are counted at once, the share the count tells.
    TProgressLine progress;
    const std::string what = "counting targets " + std::to_string(opts.TargetsFrom) + ".." + std::to_string(opts.TargetsTo);
    if (!opts.Json) out.Write("target\tsolutions\tbelow\tabove\n");
    const auto writeReady = [&] {
        if (written < cells.size() && Ready(cells[written], counts)) progress.EraseForOutput();
        for (; written < cells.size() && Ready(cells[written], counts); ++written)
            if (!opts.Json) out.Write(RowText(cells[written]));
        if (!opts.Json && !out.Flush()) StopSolver();
    };
    const auto arrived = [&](size_t i, const TTargetCell& cell) {
        std::lock_guard<std::mutex> guard(lock);
        cells[i] = cell;
        writeReady();
        progress.Show(what, static_cast<double>(table.Counted()) / static_cast<double>(cells.size()));
    };
    const auto share = [&](double done) {
        std::lock_guard<std::mutex> guard(lock);
        progress.Show(what, done);
    };
    // With the filter, every count at once first: it tells which targets are
    // reached, and the reached ones the nearest values, where the sets for
    // reachability would cost as much again.
    if (!counts || !table.StartCounted(draw, opts.TargetsFrom, opts.TargetsTo, budget, threads, stop, arrived, share)) {
        table.Start(draw, opts.TargetsFrom, opts.TargetsTo, budget, threads);
        {
            std::lock_guard<std::mutex> guard(lock);
            cells = table.Cells();
            writeReady();
        }
        table.FillReach(threads, stop, arrived);
        if (counts) table.FillCounts(threads, stop, arrived, share);
    }
    progress.Erase();

    if (opts.Json) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const TTargetCell& cell : cells) {
            nlohmann::ordered_json row;
            row["target"] = cell.Target;
            row["solutions"] = cell.Count >= 0 ? nlohmann::ordered_json(cell.Count) : nlohmann::ordered_json(nullptr);
            row["reached"] = cell.Reach == TReachState::Unknown ? nlohmann::ordered_json(nullptr)
                                                                 : nlohmann::ordered_json(cell.Reach == TReachState::Found);
            row["below"] = cell.Reach == TReachState::None ? SideJson(cell.Below) : nullptr;
            row["above"] = cell.Reach == TReachState::None ? SideJson(cell.Above) : nullptr;
            rows.push_back(row);
        }
        std::string ops = OpsOf(draw.Problem);
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        for (int32_t i = 1; i <= draw.Problem.Nbrvars; ++i) values.push_back(draw.Problem.Values[static_cast<size_t>(i)]);
        nlohmann::ordered_json j;
        j["problem"] = {{"values", values}, {"ops", ops}, {"use_all", opts.UseAll}, {"filter", opts.Filter}};
        j["from"] = opts.TargetsFrom;
        j["to"] = opts.TargetsTo;
        j["targets"] = rows;
        j["stopped"] = Interrupted() ? "interrupt" : "none";
        out.Write(j.dump() + "\n");
    }
    return FinishOutput(out);
}
