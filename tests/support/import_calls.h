// Counts the calls a loaded 32-bit Windows module makes through its import
// table: while an ImportCalls lives, every entry of the module's import
// address table leads through a counting thunk to the function it named.
#ifndef BRISSEL_TESTS_SUPPORT_IMPORT_CALLS_H
#define BRISSEL_TESTS_SUPPORT_IMPORT_CALLS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ImportCalls {
 public:
  explicit ImportCalls(void* module);  // the module's load address
  ~ImportCalls();                      // puts the table back
  ImportCalls(const ImportCalls&) = delete;
  ImportCalls& operator=(const ImportCalls&) = delete;

  // Calls since construction of every import called at least once, by
  // "DLL!function" (the DLL's name as the table spells it).
  std::map<std::string, long> Called() const;

 private:
  struct Entry {
    std::string name;
    uintptr_t* slot;   // the table's entry
    uintptr_t target;  // what it held
  };
  std::vector<Entry> entries_;
  uint8_t* page_ = nullptr;  // thunks, then the counters, then the targets
};

#endif  // BRISSEL_TESTS_SUPPORT_IMPORT_CALLS_H
