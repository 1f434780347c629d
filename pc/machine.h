// The machine: one value holding everything a program run changes — the PC,
// the DOS state, the run time, the active host, and every record and hook of
// the layers above (the console, the interpreter, the toolkit, the screens,
// the programs). Nothing of a run lives outside it, so a test starts from a
// fresh machine in one line, an offscreen picture draws on a machine of its
// own while a show runs on another, and two threads draw at once.
//
// This layer knows none of the records above it by type. Each record is a
// plain struct with default member initialisers, kept in the machine under its
// own type: Record<T>() gives the current machine's T. Each layer names its
// records through small accessors beside the record's type, e.g.
//   inline ConsoleState& Con() { return pc::Record<ConsoleState>(); }
// so every use reads `Con().Field` the same way in each file.
//
// The current machine is per thread. Every thread starts on the process's
// default machine, whose records are static; a MachineScope makes another one
// current for its lifetime. Reaching a record costs one thread-local load (the
// interpreter reaches records for every byte): each thread keeps a pointer per
// record type into its current machine, all of them set when it changes
// machines.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace pc {

class Host;
class Machine;

namespace machine_detail {

// The default machine's record of type T: static, as every record is when no
// scope has chosen another machine.
template <class T>
inline T default_record{};

// This thread's pointer to its current machine's record of type T.
template <class T>
inline constinit thread_local T* t_record = &default_record<T>;

// Every record type of the program, numbered from 1 at start-up, each with the
// function that points this thread's t_record at a machine's record.
std::size_t RegisterRecordType(void (*bind)(Machine& machine));

template <class T>
void Bind(Machine& machine);

template <class T>
inline const std::size_t kRecordSlot = RegisterRecordType(&Bind<T>);

}  // namespace machine_detail

class Machine {
 public:
  Machine() = default;
  // The default machine only: its records are the static ones.
  struct StaticRecords {};
  constexpr explicit Machine(StaticRecords) : is_default_(true) {}
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The host this machine runs on; null until one is set.
  Host* host = nullptr;
  // Whether the host's Poll does anything (Host::Polls), kept with it.
  bool host_polls = false;

  // Record types a program may have.
  static constexpr std::size_t kMaxRecords = 64;

  // This machine's record of type T (one record per type: each record has a
  // struct of its own), default-constructed the first time it is asked for.
  template <class T>
  T& Record() {
    static_assert(std::is_class_v<T>, "a record is a struct of its own");
    if (is_default_) return machine_detail::default_record<T>;
    const std::size_t slot = machine_detail::kRecordSlot<T>;
    if (slots_[slot].object == nullptr) Install(slot, &New<T>, &Delete<T>);
    return *static_cast<T*>(slots_[slot].object);
  }

 private:
  template <class T>
  static void* New() {
    return new T();
  }
  template <class T>
  static void Delete(void* object) {
    delete static_cast<T*>(object);
  }

  struct Slot {
    void* object = nullptr;
    void (*destroy)(void*) = nullptr;
    // Creation order: records are destroyed newest first.
    std::size_t order = 0;
  };

  void Install(std::size_t slot, void* (*make)(), void (*destroy)(void*));

  bool is_default_ = false;
  std::array<Slot, kMaxRecords> slots_{};
  std::size_t created_ = 0;
};

template <class T>
void machine_detail::Bind(Machine& machine) {
  t_record<T> = &machine.Record<T>();
}

// The machine of the calling thread.
extern constinit thread_local Machine* t_current_machine;

inline Machine& CurrentMachine() {
  return *t_current_machine;
}

// The machine every thread starts on.
Machine& DefaultMachine();

// The current machine's record of type T.
template <class T>
T& Record() {
  // Names the type at start-up, so that changing machines sets its pointer.
  static_cast<void>(&machine_detail::kRecordSlot<T>);
  return *machine_detail::t_record<T>;
}

// Makes a machine current on this thread for the scope's lifetime and gives
// the previous one back after. Without an argument the scope holds a fresh
// machine of its own (nothing powered on, no host, every record as a program
// start finds it), the one line a test fixture needs.
class MachineScope {
 public:
  MachineScope();
  explicit MachineScope(Machine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

  Machine& machine() { return *current_; }

 private:
  std::unique_ptr<Machine> own_;
  Machine* current_;
  Machine* previous_;
};

}  // namespace pc
