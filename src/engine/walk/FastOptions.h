#pragma once
// How the fast engine searches, and what it reports of its own work. None of
// it changes a result: only how soon it comes and how much memory it takes.

#include <cstddef>
#include <cstdint>

#include "search/SearchWindow.h"

// Whether the fast engine may turn a walk into look-ups once only exact or
// nearly exact values matter: when it estimates that to pay, never, or
// whenever it can (for the tests).
enum class TJoinChoice { Auto, Off, Always };

// Whether the fast engine scans a size from what its values can reach before
// it walks it: where that is expected to pay, never, or wherever it can (for
// the tests).
enum class TValueChoice { Auto, Off, Always };

struct TFastOptions {
    // The most threads a run uses; a size gets as many as its work pays for.
    int32_t Threads = 1;
    // Every size walked on all Threads, however few its candidates: for the
    // tests, whose small problems take the threaded paths so.
    bool AllThreads = false;
    // Exact rows the fast engine keeps per block of groups; past it the merge
    // scans that block itself. Bounds memory when nearly everything is exact.
    size_t ExactCap = size_t{1} << 20;
    // Exact rows the blocks walked ahead of the merge keep in all, on any
    // number of threads (4 bytes each), besides the merge's next block's; a
    // block ahead with more than its share waits for rows. Tests lower it to
    // reach that.
    size_t AheadExactRows = size_t{1} << 22;
    // The first guess of the best distance that blocks walked ahead take as
    // their bound; a wrong guess only costs walking them again. Tests lower it
    // to make every block's guess fail.
    int32_t FirstGuess = kNoCandidateYet;
    // The size's lines are expected in its first blocks: one block is walked
    // ahead of the merge at first, twice as many after each block the merge
    // had to wait for, so that a run the maximum ends early leaves little
    // work ahead to throw away. Set by the run where the value scan leaves
    // a size for a flood; tests set it for every size.
    bool LinesSoon = false;
    // The size's nearest distance to the target, known before its walk
    // (the reachable values tell it), when that is nearer than the best so
    // far and nothing of the size is shown yet; -1: not known. The size then
    // leaps to it: every block is walked for that distance from the start,
    // as the closer candidates before its first one would all give way to
    // it. Set by the run where the value scan leaves a size in such a leap.
    int32_t KnownNearest = -1;
    TJoinChoice Join = TJoinChoice::Auto;
    TValueChoice Values = TValueChoice::Auto;
    // Hits the value scan's join may list for one shape; past it the shape is
    // scanned group by group, or, before anything is shown, the size is left
    // to the walk. Bounds memory when nearly everything hits; tests lower it
    // to reach both.
    size_t JoinHits = size_t{1} << 20;
};

// The walk's own work over the blocks merged in a run: what it visits, apart
// from what the search's definition fixes. Deterministic on one thread only,
// where no block is walked ahead or again.
struct TFastWork {
    int64_t Leaves = 0;  // candidates evaluated to the end
    int64_t Probes = 0;  // look-ups in a join's table
};
