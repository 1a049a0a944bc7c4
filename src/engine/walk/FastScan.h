#pragma once
// The fast engine's scan of one size. It gives exactly the literal engine's
// results: counts come from the pair counts without visiting a candidate,
// values from walks over blocks of groups (joined at a cut once only nearly
// exact values matter), walked ahead on the pool's threads, and one ordered
// merge applies the result rules in the canonical order.

#include <cstdint>
#include <memory>

#include "walk/FastOptions.h"
#include "search/ResultRules.h"
#include "search/WorkerPool.h"

// pool: the run's threads, started as the run first needs them and kept to
// its end. work gathers the walks' figures of the merged blocks.
void ScanSizeFast(TResultRules& rules, TRunControl& control, const TFastOptions& options,
                  TWorkerPool& pool, TFastWork& work, int32_t k, int32_t first);
