#pragma once

#include <exception>
#include <functional>
#include <string>

namespace foundation {

// The two process-wide hooks for errors nothing else caught: the UI
// toolkit's (an exception escaping an event handler, caught in the
// application's event dispatch) and the asynchronous one (a task started
// without waiting that failed). A handler answers whether it handled the
// error. Handlers are chained by whoever replaces them: read the current one
// first and call it from the new one.
using ErrorHook = std::function<bool(std::exception_ptr error, const std::string& stack)>;

ErrorHook frameworkErrorHook();
void setFrameworkErrorHook(ErrorHook hook);
ErrorHook asyncErrorHook();
void setAsyncErrorHook(ErrorHook hook);

// Hands an error to the hook; without one, the toolkit's default: the error
// is written to the console. Never throws.
void reportFrameworkError(std::exception_ptr error, const std::string& stack = {});
// Without a hook: "Uncaught error: " with the error and the stack on the
// console, counted as handled. Never throws.
bool reportAsyncError(std::exception_ptr error, const std::string& stack = {});

// Writes `prefix`, the error's text, a line feed and the stack to the console.
void writeErrorToConsole(const char* prefix, std::exception_ptr error, const std::string& stack);

// The text of an error ("unknown failure" for one that is no std::exception)
// and the name of its run-time type.
std::string errorText(std::exception_ptr error);
std::string errorTypeName(std::exception_ptr error);

}  // namespace foundation
