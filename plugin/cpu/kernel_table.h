// The one shape of every module's kernel table, and the one place its active table is made.
//
// A module's kernels are one struct of function pointers (its "table"). The module's plain
// kernels fill every entry first; then, narrowest first, each instruction-set level up to the
// one asked for lets its own file replace the entries it has faster kernels for, through one
// function per level, Add<Level>Kernels(Table*). A level this build compiles no kernels for (or
// a module has none at) leaves its step empty and the table as the level below left it.
//
// A module writes its steps down once, as a constant KernelLadder, and asks for:
// - KernelTableFor(ladder, level): the table of any level, a pure function the tests call for
//   every level the machine has, to hold each level's kernels against the plain ones;
// - ActiveKernelTable<Table, ladder>(): the table of ActiveSimdLevel(), made once per process
//   by its first caller (a function-local static, whose initialisation is thread-safe: the
//   other threads wait for it), which is what the plug-in's code calls through.
#pragma once

#include "cpu/cpu.h"

namespace corvelle::cpu {

template <typename Table>
using AddKernels = void (*)(Table* table);

// The steps that fill a table: the plain kernels, then each level's replacements (null where
// the level has none).
template <typename Table>
struct KernelLadder {
  AddKernels<Table> plain = nullptr;
  AddKernels<Table> ssse3 = nullptr;
  AddKernels<Table> avx2 = nullptr;
  AddKernels<Table> avx512 = nullptr;
};

template <typename Table>
[[nodiscard]] Table KernelTableFor(const KernelLadder<Table>& ladder, SimdLevel level) {
  Table table{};
  const struct {
    SimdLevel level;
    AddKernels<Table> add;
  } steps[] = {{SimdLevel::kBaseline, ladder.plain},
               {SimdLevel::kSsse3, ladder.ssse3},
               {SimdLevel::kAvx2, ladder.avx2},
               {SimdLevel::kAvx512, ladder.avx512}};
  for (const auto& step : steps) {
    if (step.level <= level && step.add != nullptr) step.add(&table);
  }
  return table;
}

// kLadder names a constant of static storage (each module's one ladder), so each module gets
// its own instance of the function and of its static table.
template <typename Table, const KernelLadder<Table>& kLadder>
[[nodiscard]] const Table& ActiveKernelTable() {
  static const Table table = KernelTableFor(kLadder, ActiveSimdLevel());
  return table;
}

}  // namespace corvelle::cpu
