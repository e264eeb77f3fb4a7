// One level of a recursion whose depth the interpreter bounds (scans within
// scans, escapes within escapes, parentheses within parentheses): the
// counter goes up while the level lives and down when it ends, also when
// the conversion ends inside it.
#pragma once

namespace parvane {

class nesting_level {
public:
    explicit nesting_level(int &depth) : depth_(depth) { ++depth_; }
    ~nesting_level() { --depth_; }
    nesting_level(const nesting_level &) = delete;
    nesting_level &operator=(const nesting_level &) = delete;

private:
    int &depth_;
};

}  // namespace parvane
