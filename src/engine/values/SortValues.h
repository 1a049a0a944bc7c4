#pragma once
// Sorting of a set's values once collected.

#include "values/ValueSet.h"

// Sorts by the bits of the values with the sign bit flipped, eight bits a
// pass from the lowest, skipping each pass whose byte all values share (most
// sets span far fewer than 64 bits). Small sets go to the comparison sort.
void SortValues(TValues& v);
