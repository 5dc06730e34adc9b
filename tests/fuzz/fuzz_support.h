// What every fuzz target shares: a scratch folder in memory, one input
// file per run, the offscreen toolkit, and the checks that turn a broken
// promise of the readers into a crash the fuzzer keeps.
#ifndef SIGARBOR_TESTS_FUZZ_SUPPORT_H
#define SIGARBOR_TESTS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "orvix.h"

// A folder of this process under /dev/shm (or $TMPDIR, or /tmp), made on
// first use and removed with its content at exit.
const std::string &FuzzScratchDir();

// Writes size bytes to name inside the scratch folder; returns the path.
std::string FuzzWriteFile(const std::string &name, const uint8_t *data, size_t size);

// Starts the toolkit once per process on the offscreen platform; a modal
// dialog is cancelled as soon as it shows, as nobody is there to answer it.
void FuzzStartToolkit();

// Hides every window the toolkit shows: nothing is painted on a screen that
// nobody sees, while the program still draws into its canvases.
void FuzzHideWindows();

// Stops the process the way a sanitizer finding would, so that libFuzzer
// keeps the input: used when a reader breaks its contract without crashing.
[[noreturn]] void FuzzFail(const char *what);

// Reads fileName through qsig_SignatureArrayRead and checks the contract:
// a set and no report, or no set and a report with a message; a set whose
// counts agree with its records; the set survives a write and read back;
// and the host heap holds as many blocks afterwards as before.
void FuzzReadSignatureFile(const std::string &fileName);

#endif
