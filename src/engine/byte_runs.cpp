// The way of byte runs: one-byte markers whose stretches only ever hold
// runs of the start byte x and the end byte y.
//
// With X = x and Y = y single distinct bytes, a start marker's inner text
// runs to the next y; an occurrence of x+p+y with p = x^j is the last j + 1
// bytes of a run of x's right before a run of y's (a seam), and nothing
// else. When T is x's then y's, X+T+Y and T are x's then y's too, and with
// line breaks (x = CR, y = LF) so is X CR LF Y. So, while every piece still
// to pass is a run of x's, every pass only changes the lengths of the runs
// at seams: a pass of x^j takes each seam whose x's are j + 1 or more, left
// to right (a seam's own x's only: the bytes put in before it are never
// searched again in that pass), and a line-break pass adds one x and one y
// at every seam. A run that empties joins its neighbours. The other bytes
// never change and are never looked at again.
//
// The text is kept as its runs; a pass is a walk over them. A pass of a
// piece followed by its line-break pass that leaves the runs as they were
// would do so again: the passes of the same piece right after it are
// counted, not run. Sites that grow at every pass (a replacement that
// holds X+Y, or line breaks around X+Y) cost one step per seam per pass,
// and each such step adds bytes to the result.
//
// Precondition: runsOk (the constructor in replace_engine.cpp) and no
// piece from the first pass to run on is anything but x's
// (runPassesFrom()). Cost: one scan of the text, then per pass one step per
// run of the text; the passes of a piece that leaves the text as it is are
// counted.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/replace_engine_impl.h"

namespace cleftwise {

using namespace engine_detail;

// Notes the piece cut at index pass, with its text, for runPassesFrom() and
// byteRuns().
void ReplaceEngine::Impl::noteRunPiece(std::uint32_t pass, std::string_view piece) {
    if (piece.find_first_not_of(o.start[0]) == std::string_view::npos)
        runPieces.push_back({pass, static_cast<std::uint32_t>(piece.size())});
    else
        otherPieces.push_back(pass);
}

// Whether every piece from pass pos on (of this chunk's list) is a run of x's.
bool ReplaceEngine::Impl::runPassesFrom(std::uint32_t pos) const {
    if (!runsOk)
        return false;
    const auto it = std::lower_bound(otherPieces.begin(), otherPieces.end(), pos);
    return it == otherPieces.end() || *it >= count;
}

// Runs the passes from pass pos on (its piece's pass first) over work, as
// runs of bytes; work ends as the chunk's result.
void ReplaceEngine::Impl::byteRuns(std::uint32_t pos, std::string& work) {
    const char x = o.start[0], y = o.end[0];
    const std::int64_t limit = static_cast<std::int64_t>(kMaxChunkWork);
    // What a taken seam gets in place of the j + 1 x's and the y it loses.
    const std::string& r = replaced;
    const auto xsIn = static_cast<std::int64_t>(
        r.find_first_not_of(x) == std::string::npos ? r.size() : r.find_first_not_of(x));
    const auto ysIn = static_cast<std::int64_t>(r.size()) - xsIn;

    runsText.swap(work);
    ByteRuns& runs = byteRunList;
    runs.clear();
    for (std::size_t i = 0; i < runsText.size();) {
        const char c = runsText[i];
        std::size_t e = i + 1;
        if (c == x || c == y) {
            while (e < runsText.size() && runsText[e] == c)
                ++e;
        } else {
            while (e < runsText.size() && runsText[e] != x && runsText[e] != y)
                ++e;
        }
        runs.push_back({c == x   ? kRunX
                        : c == y ? kRunY
                                 : kRunOther,
                        static_cast<std::int64_t>(e - i), i});
        i = e;
    }
    st.examined += runsText.size();
    auto size = static_cast<std::int64_t>(runsText.size());

    // Drops emptied runs and joins neighbours of one byte.
    auto tidy = [&] {
        std::size_t keep = 0;
        for (const ByteRun& b : runs) {
            if (b.n == 0)
                continue;
            if (keep > 0 && b.kind != kRunOther && runs[keep - 1].kind == b.kind)
                runs[keep - 1].n += b.n;
            else
                runs[keep++] = b;
        }
        runs.resize(keep);
    };
    auto check = [&] {
        if (size > limit)
            throw Failure(GrowthMessage());
    };

    auto it = std::lower_bound(runPieces.begin(), runPieces.end(), pos,
                               [](const CrPiece& c, std::uint32_t k) { return c.pass < k; });
    ByteRuns& before = byteRunCopy;
    for (std::uint32_t k = pos; k < count; ++k, ++it) {
        const auto j = static_cast<std::int64_t>(it->length);
        before = runs;
        std::size_t taken = 0, splits = 0;
        bool emptied = false;
        st.examined += runs.size();
        if (pieceReplacement && !(xsIn == j + 1 && ysIn == 1)) {
            for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
                if (runs[i].kind != kRunX || runs[i + 1].kind != kRunY || runs[i].n < j + 1)
                    continue;
                runs[i].n += xsIn - (j + 1);
                runs[i + 1].n += ysIn - 1;
                emptied = emptied || runs[i].n == 0 || runs[i + 1].n == 0;
                ++taken;
                ++i;
            }
            size += static_cast<std::int64_t>(taken) * (xsIn + ysIn - (j + 2));
            check();
            if (emptied)
                tidy();
        }
        if (lineBreak) {
            for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
                if (runs[i].kind == kRunX && runs[i + 1].kind == kRunY) {
                    ++runs[i].n;
                    ++runs[i + 1].n;
                    ++splits;
                    ++i;
                }
            }
            size += 2 * static_cast<std::int64_t>(splits);
            check();
        }
        st.replacements += taken + splits;
        const bool same =
            runs.size() == before.size() && std::equal(runs.begin(), runs.end(), before.begin(),
                                                       [](const ByteRun& a, const ByteRun& b) {
                                                           return a.kind == b.kind && a.n == b.n;
                                                       });
        if (!same)
            continue;
        // The same piece right after does the same again.
        while (k + 1 < count && (it + 1)->pass == k + 1 && (it + 1)->length == it->length) {
            ++k;
            ++it;
            st.replacements += taken + splits;
        }
    }

    work.clear();
    work.reserve(static_cast<std::size_t>(size));
    for (const ByteRun& b : runs) {
        if (b.kind == kRunOther)
            work.append(runsText, b.at, static_cast<std::size_t>(b.n));
        else
            work.append(static_cast<std::size_t>(b.n), b.kind == kRunX ? x : y);
    }
    st.examined += runs.size();
}

}  // namespace cleftwise
