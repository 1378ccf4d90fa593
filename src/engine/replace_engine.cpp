#include "replace_engine.h"

#include <utility>

namespace cleftwise {

namespace {

// Replaces every occurrence of pattern in text, leftmost first, without overlap.
std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        std::size_t hit = text.find(pattern, at);
        if (hit == std::string_view::npos) break;
        out.append(text, at, hit - at);
        out.append(replacement);
        at = hit + pattern.size();
    }
    out.append(text, at, std::string_view::npos);
    return out;
}

}  // namespace

struct ReplaceEngine::Impl {
    RemovalOptions o;
    std::vector<std::string> pieces;
};

ReplaceEngine::ReplaceEngine(RemovalOptions options) : impl_(new Impl{std::move(options), {}}) {}
ReplaceEngine::~ReplaceEngine() { delete impl_; }

std::size_t ReplaceEngine::pieceCount() const { return impl_->pieces.size(); }

bool ReplaceEngine::processChunk(std::string_view chunk, std::string& out) {
    const std::string& x = impl_->o.start;
    const std::string& y = impl_->o.end;
    if (x.empty() || y.empty() || chunk.find(x) == std::string_view::npos ||
        chunk.find(y) == std::string_view::npos) {
        out.append(chunk);
        return false;
    }
    std::string_view rest = chunk;
    while (true) {
        std::size_t s = rest.find(x) + x.size();
        rest = s < rest.size() ? rest.substr(s) : std::string_view();
        std::size_t e = rest.find(y);
        if (e == std::string_view::npos) break;
        impl_->pieces.emplace_back(rest.substr(0, e));
        rest = rest.substr(e + 1);
        if (rest.find(x) == std::string_view::npos || rest.find(y) == std::string_view::npos) break;
    }
    std::string work(chunk);
    const std::string& t = impl_->o.replacement;
    for (const auto& p : impl_->pieces) {
        if (impl_->o.removeMarkers == 0) {
            work = ReplaceAll(work, x + p + y, x + t + y);
        } else if (impl_->o.removeMarkers == 1) {
            work = ReplaceAll(work, x + p + y, t);
        }
        if (impl_->o.lineBreak == 1) work = ReplaceAll(work, x + y, x + "\r\n" + y);
    }
    out.append(work);
    return true;
}

}  // namespace cleftwise
