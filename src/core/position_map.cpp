#include "core/position_map.hpp"

#include <cstring>

#include "base/text.hpp"

namespace rill {

void PositionMap::piece(uint32_t file, int32_t line, const char* raw, size_t length,
                        const uint32_t* origin, uint32_t stop) {
    // The column of every raw offset up to the stop: a two-byte character
    // takes one column, its trail byte standing at the same column.
    size_t end = std::strlen(raw);
    std::vector<int32_t> column(end + 1, 0);
    int32_t c = 1;
    for (size_t i = 0; i <= end;) {
        column[i] = c;
        if (i < end && is_lead_byte(raw[i]) && i + 1 < end) {
            column[i + 1] = c;
            i += 2;
        } else {
            i++;
        }
        c++;
    }
    if (pending_.points.empty()) pending_.file = file;
    // A piece joins the points of the pieces before it: the point after
    // the statement is replaced by each new piece's bytes.
    if (!pending_.points.empty()) pending_.points.pop_back();
    for (size_t i = 0; i < length; i++) {
        size_t at = origin[i] <= end ? origin[i] : end;
        pending_.points.push_back({line, column[at]});
    }
    // The point just after the piece's last byte (after a whole character).
    int32_t after = column[stop <= end ? stop : end];
    if (length > 0) {
        size_t last = origin[length - 1] < end ? origin[length - 1] : end;
        size_t next = last + 1 <= end ? last + 1 : end;
        while (next < end && column[next] == column[last]) next++;
        after = column[next];
    }
    pending_.points.push_back({line, after});
    const char* rest = raw + (stop <= end ? stop : end);
    if (*rest == '\'') {
        Note& n = notes_[{file, line}];
        n.comment.assign(rest + 1);
        while (!n.comment.empty() && (n.comment.back() == '\n' || n.comment.back() == '\r')) n.comment.pop_back();
        n.text = length > 0;
    } else if (length > 0) {
        auto it = notes_.find({file, line});
        if (it != notes_.end()) it->second.text = true;
    }
}

void PositionMap::statement(int32_t position) {
    if (position < 0) return;
    size_t k = static_cast<size_t>(position);
    if (statements_.size() <= k) statements_.resize(k + 1);
    statements_[k] = std::move(pending_);
    pending_ = Statement{};
}

void PositionMap::drop() { pending_ = Statement{}; }

SourcePoint PositionMap::point(int32_t position, size_t offset) const {
    if (position < 0 || static_cast<size_t>(position) >= statements_.size()) return {};
    const std::vector<SourcePoint>& p = statements_[static_cast<size_t>(position)].points;
    if (p.empty()) return {};
    return p[offset < p.size() ? offset : p.size() - 1];
}

uint32_t PositionMap::file(int32_t position) const {
    if (position < 0 || static_cast<size_t>(position) >= statements_.size()) return 0;
    return statements_[static_cast<size_t>(position)].file;
}

const std::string* PositionMap::comment(uint32_t file, int32_t line) const {
    auto it = notes_.find({file, line});
    return it == notes_.end() ? nullptr : &it->second.comment;
}

bool PositionMap::comment_only(uint32_t file, int32_t line) const {
    auto it = notes_.find({file, line});
    return it != notes_.end() && !it->second.text;
}

}  // namespace rill
