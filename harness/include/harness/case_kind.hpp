// File: harness/case_kind.hpp
//
// The kinds of case, apart from the rest of the descriptor so that code
// which only names a kind (the run options) does not need
// std::source_location: clang 14 with this libstdc++ lacks it, and the fuzz
// targets of the option parser are built with clang.
//
//   if (descriptor.kind == harness::CaseKind::integration) ...

#pragma once

namespace harness {

enum class CaseKind { unit, integration, documentation, other };

}  // namespace harness
