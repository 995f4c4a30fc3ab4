#pragma once

// One candidate a spoken phrase may mean: the customer or item and how alike the two are
// (1 is the same name).
template <typename T>
struct VoiceMatch {
    T value;
    double score = 0;
};
