// File: tests/contract/model/draw_choices.hpp
//
// The choices every scenario draw is made of, inside a RapidCheck property:
// one of several by weight, a whole number in a range, a percentage. Each
// shrinks towards the simpler choice (the first, the low end, false), so
// that a failing scenario sheds what it does not need.
//
//   if (chance(20)) lines = draw_int(2, 8);

#pragma once

#include <rapidcheck.h>

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace version_changelog::contract {

//! One of `choices`, drawn by weight; shrinks towards the first.
template <typename T>
T pick(std::initializer_list<std::pair<std::size_t, T>> choices) {
  return *rc::gen::weightedElement(choices);
}

//! A whole number from `low` to `high`. At full size inRange draws evenly;
//! at the small sizes RapidCheck starts with it favours the low end, which
//! would skew every percentage drawn with it.
inline int draw_int(int low, int high) {
  return *rc::gen::resize(100, rc::gen::inRange(low, high + 1));
}

//! True `percent` times in a hundred; shrinks towards false.
inline bool chance(int percent) { return draw_int(0, 99) >= 100 - percent; }

}  // namespace version_changelog::contract
