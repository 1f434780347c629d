#include "pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pc/dos.h"

namespace pc {

namespace {

// Constant-initialised: there before any static constructor runs, and
// destroyed after every exit procedure.
constinit Machine g_default_machine{Machine::StaticRecords{}};

// The record types, filled at start-up (before any scope can change
// machines); slot 0 is never handed out.
constinit std::array<void (*)(Machine&), Machine::kMaxRecords> g_binders{};
constinit std::atomic<std::size_t> g_record_types{1};

[[noreturn]] void TooManyRecordTypes() {
  std::fputs("machine: more record types than Machine::kMaxRecords\n", stderr);
  std::abort();
}

}  // namespace

Machine& DefaultMachine() {
  return g_default_machine;
}

constinit thread_local Machine* t_current_machine = &g_default_machine;

std::size_t machine_detail::RegisterRecordType(void (*bind)(Machine& machine)) {
  const std::size_t slot = g_record_types.fetch_add(1);
  if (slot >= Machine::kMaxRecords) TooManyRecordTypes();
  g_binders[slot] = bind;
  return slot;
}

void Machine::Install(std::size_t slot, void* (*make)(), void (*destroy)(void*)) {
  if (slot == 0 || slot >= kMaxRecords) TooManyRecordTypes();
  Slot& s = slots_[slot];
  s.object = make();
  s.destroy = destroy;
  s.order = ++created_;
}

Machine::~Machine() {
  // Files the program left open go with its machine.
  if (void* dos = slots_[machine_detail::kRecordSlot<DosState>].object)
    CloseDosFiles(*static_cast<DosState*>(dos));
  std::array<Slot*, kMaxRecords> live{};
  std::size_t n = 0;
  for (Slot& s : slots_)
    if (s.object != nullptr) live[n++] = &s;
  std::sort(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(n),
            [](const Slot* a, const Slot* b) { return a->order > b->order; });
  for (std::size_t i = 0; i < n; ++i) live[i]->destroy(live[i]->object);
}

namespace {

// Points every record pointer of this thread at the machine's records.
void SwitchTo(Machine* machine) {
  t_current_machine = machine;
  const std::size_t types = std::min(g_record_types.load(), Machine::kMaxRecords);
  for (std::size_t slot = 1; slot < types; ++slot) g_binders[slot](*machine);
}

}  // namespace

MachineScope::MachineScope() : own_(std::make_unique<Machine>()), current_(own_.get()) {
  previous_ = t_current_machine;
  SwitchTo(current_);
}

MachineScope::MachineScope(Machine& machine) : current_(&machine) {
  previous_ = t_current_machine;
  SwitchTo(current_);
}

MachineScope::~MachineScope() {
  SwitchTo(previous_);
}

}  // namespace pc
