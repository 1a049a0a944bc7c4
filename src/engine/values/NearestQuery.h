#pragma once
// Nearest-value queries over a split: the accepted l op r nearest a value, on
// the side asked, found from the sorted sets without combining them whole.

#include <cstdint>
#include <limits>

#include "search/Evaluator.h"
#include "values/Reachable.h"
#include "values/ValueSet.h"

constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
// Steps a division query may take before it gives up and says Unknown.
constexpr double kMaxQueryWork = 2e8;

// The best accepted value seen so far on one side of x.
struct TBest {
    int64_t X;
    TSide Side;
    bool Any = false;
    int64_t Value = 0;
    int64_t Distance = kFar;

    void Offer(int64_t v) {
        if (v < kMin32 || v > kMax32) return;
        if ((Side == TSide::Below && v > X) || (Side == TSide::Above && v < X)) return;
        const int64_t d = v > X ? v - X : X - v;
        if (!Any || d < Distance || (d == Distance && v < Value)) {
            Any = true;
            Value = v;
            Distance = d;
        }
    }
    // Offers l op r when the evaluator accepts it.
    void Apply(char op, int64_t l, int64_t r, bool useAll) {
        if (ApplyOperator(op, l, r, useAll)) Offer(l);
    }
    TNearest Result() const {
        return Any ? TNearest{TReachState::Found, Value, Distance} : TNearest{TReachState::None};
    }
};

// l + r nearest x.
void NearestSum(const TValues& a, const TValues& b, TBest& best);
// l - r nearest x, l from left and r from right.
void NearestDifference(const TValues& left, const TValues& right, TBest& best);
// l * r nearest x.
void NearestProduct(const TValues& a, const TValues& b, bool useAll, TBest& best);
// l / r nearest x. False: too costly.
bool NearestQuotient(const TValues& left, const TValues& right, bool useAll, TBest& best);
