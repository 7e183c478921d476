/*
 * Picks a name for a mistyped word in two passes: first by a unique beginning, then, if none or
 * several begin with the word, by the smallest edit distance within a limit.
 */
#include "cli/closest_name.h"

#include <algorithm>

namespace {

// The optimal string alignment distance: insertions, deletions,
// substitutions and swaps of neighbours, each 1.
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // With this, hlep is 1 away from help instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string ClosestName(const std::string& word, const std::vector<std::string>& names) {
    if (word.empty()) return "";
    std::vector<std::string> begun;
    for (const std::string& n : names)
        if (n.size() > word.size() && n.compare(0, word.size(), word) == 0) begun.push_back(n);
    if (begun.size() == 1) return begun.front();
    // Words of up to 5 letters may be 1 off, 6 to 8 letters 2, 9 letters 3.
    const size_t most = std::max<size_t>(1, word.size() / 3);
    std::string best;
    // Starts one past the limit, so names that far off can at most mark a tie, and the final test
    // turns them away.
    size_t bestDistance = most + 1;
    bool tie = false;
    for (const std::string& n : names) {
        const size_t d = Distance(word, n);
        if (d < bestDistance) {
            best = n;
            bestDistance = d;
            tie = false;
        } else if (d == bestDistance) {
            tie = true;
        }
    }
    return tie || bestDistance > most ? "" : best;
}
