/*
 * Keeps the two process-wide error hooks and turns exceptions into text. The report functions copy
 * the current hook under one shared lock and call it after releasing the lock, falling back to
 * stderr when none is set. Errors are inspected by rethrowing the exception_ptr and catching it
 * again.
 */
#include "foundation/error_hooks.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace foundation {
namespace {

std::mutex& hookLock() {
  static std::mutex lock;
  return lock;
}
ErrorHook& frameworkSlot() {
  static ErrorHook hook;
  return hook;
}
ErrorHook& asyncSlot() {
  static ErrorHook hook;
  return hook;
}

}  // namespace

void writeErrorToConsole(const char* prefix, std::exception_ptr error, const std::string& stack) {
  const std::string text = std::string(prefix) + errorText(error) + "\n" + stack + "\n";
  std::fputs(text.c_str(), stderr);
}

ErrorHook frameworkErrorHook() {
  // Returns a copy, so a running hook holds no lock and may itself read or replace the hooks.
  std::lock_guard lock(hookLock());
  return frameworkSlot();
}
void setFrameworkErrorHook(ErrorHook hook) {
  std::lock_guard lock(hookLock());
  frameworkSlot() = std::move(hook);
}
ErrorHook asyncErrorHook() {
  std::lock_guard lock(hookLock());
  return asyncSlot();
}
void setAsyncErrorHook(ErrorHook hook) {
  std::lock_guard lock(hookLock());
  asyncSlot() = std::move(hook);
}

void reportFrameworkError(std::exception_ptr error, const std::string& stack) {
  // Whatever the hook or the console output throws is dropped, which keeps a failing handler from
  // raising a new error. The hook's answer is not used here.
  try {
    if (auto hook = frameworkErrorHook()) {
      hook(error, stack);
    } else {
      writeErrorToConsole("", error, stack);
    }
  } catch (...) {
  }
}

bool reportAsyncError(std::exception_ptr error, const std::string& stack) {
  try {
    // The hook's own answer is passed on; if it throws, the error counts as handled.
    if (auto hook = asyncErrorHook()) return hook(error, stack);
    writeErrorToConsole("Uncaught error: ", error, stack);
  } catch (...) {
  }
  return true;
}

std::string errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  // Reached for a null pointer as well as for a thrown value that is no std::exception.
  return "unknown failure";
}

std::string errorTypeName(std::exception_ptr error) {
  const std::type_info* type = nullptr;
  try {
    if (error) std::rethrow_exception(error);
  } catch (...) {
    // The type can be asked only while the exception is being handled, but the type_info outlives
    // the handler and is used below.
    type = abi::__cxa_current_exception_type();
  }
  if (!type) return "unknown";
  int status = 0;
  // The demangled name is allocated with malloc, hence free as the deleter. If demangling fails,
  // the raw name is returned.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

}  // namespace foundation
