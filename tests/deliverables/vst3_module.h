#pragma once
// Loads a plug-in binary the way a host does and finds its exported functions.

namespace vst3host
{

/// The loaded module, or null (with a reason in `error`, at most `errorSize` bytes).
void* openModule(const char* path, char* error, int errorSize);
/// The exported function `name`, or null.
void* findSymbol(void* module, const char* name);
void closeModule(void* module);

} // namespace vst3host
